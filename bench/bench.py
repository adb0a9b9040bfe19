#!/usr/bin/env python3
"""Speed and memory of talvorenquismeric against two reference programs.

Every command runs in its own pseudo-terminal of 80 x 25 (TERM=xterm-256color,
LANG=C.UTF-8), started through the small `spawn` helper (see spawn.c), and the
commands take turns: A B C A B C ... One warm-up round runs first and is not
counted. Measured:

  start to first frame  From just before fork() to the last byte of the first
                        frame. The first frame is the burst of output that
                        contains the command's frame marker (the last text of
                        its first screen): output is read until the marker has
                        come and then nothing more has come for 30 ms; the time
                        of the last byte before that silence is the frame's
                        time. The same rule holds for every command.
  CPU while waiting     On-CPU time (user + sys, in nanoseconds, from the
                        scheduler's /proc/PID/task/*/schedstat) spent while the
                        command sits 10 s at its prompt. The commands of a
                        round wait side by side in the same 10 s.
  bytes per character   20 letters typed one at a time at the end of the entry,
                        each after the previous echo: the bytes of each key's
                        burst of output (the same 30 ms rule).
  key to echo           From writing the key to the last byte of its burst: the
                        20 letters, and then, against the ncursesw reference
                        only, each kind of key apart, each typed after a Left
                        that steps back over the last character (so the field
                        never fills): e (a letter that a combining mark may
                        follow), x (one it may not), 5, é typed as UTF-8, and
                        the Left keys themselves. Each command gets Left as a
                        terminal would send it in the mode the command set
                        (the reference's keypad mode: ESC O D).
  paste to settle       A paste of 46 letters written at once at the empty
                        prompt, 16 more than the program's field takes (each
                        refused with a beep), and one key behind it in the same
                        write: Backspace for the program, "!" for the ncursesw
                        reference (dialog is left out). From the write to the
                        last byte of that key's echo: how long a paste holds
                        up the keyboard. Measured in a run of its own after
                        each timed run.
  peak memory           ru_maxrss from wait4() of the command, after it was
                        ended normally.

The print path (the program alone, a letter printed in each run): from the
Enter that answers the print question to the PDF on disk (`pdf:PATH`, renamed
into place whole; without --printer and without a spooler, letter.pdf ending
in its %%EOF line), and, on the private spooler that bench/run.sh starts, to
the job confirmed (the End Program box, drawn only after the spooler has
confirmed the job), alone and counted with the program's start and its look
at the queue before the form, against `lp -d QUEUE` of the same letter bytes: the two
paired in each of a fixed number of rounds (the one to go first alternating),
judged by the median of the per-round ratios, which a disturbed round moves
little.

The times promised to users (stops.py): Ctrl+C to the end of the run with the
spooler frozen and with a printer device that blocks, the look at a spooler that
never answers, and the 10 s deadline, each by its 90th percentile.

The program waits at its Name Line prompt; the ncursesw reference and
`dialog --inputbox` wait at theirs. Exits 0 when every target is met, 1 when
one is not, 2 when a command misbehaves (no frame, no echo, no normal end).
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
from dataclasses import dataclass, field

import stops

ROWS, COLS = 25, 80
QUIET_S = 0.030          # the silence that ends a burst of output
MARKER_TIMEOUT_S = 5.0   # the longest any awaited output may take
EXIT_TIMEOUT_S = 5.0     # the longest a command may take to end after its end keys
TYPED = b"abcdefghijklmnoprstu"  # no 'q': it ends the ncursesw reference
END_KEY = b"\x1b[F"      # End, as xterm sends it
# The kinds of key measured apart, each typed after a Left (see above).
KEY_KINDS = [("e", b"e"), ("x", b"x"), ("5", b"5"), ("é (UTF-8)", "é".encode())]
LEFT = "Left"
KIND_CYCLES = 4          # rounds of the kinds in each timed run
PASTE = (TYPED * 3)[:46]  # 16 letters more than the program's 30-character field

# Targets: each a ratio to a reference program, or an absolute ceiling.
START_VS_REFERENCE = 1.15
IDLE_CPU_MS = 0.5        # "0 ms": what rounds to 0 ms, below half a millisecond
BYTES_PER_CHAR = 2
MEMORY_VS_REFERENCE = 1.2
KIND_MEDIAN_VS_REFERENCE = 1.25  # each kind of key: median echo against the reference's
KIND_P90_VS_REFERENCE = 2.0      # and the 90th percentile against the reference's
# The spooler against lp, each the median of the per-round ratios: the wait
# after the print answer, and the whole run, whose look at the queue before the
# form (a second conversation with the spooler, which lp does not have, to
# refuse a queue that can never work) is counted too. Each conversation costs
# about one lp run (the spooler library's load, about 3 ms, comes once, as in
# lp), and runs in a process of its own (a fork and a reap, under 1 ms each).
SPOOLER_VS_LP = 1.1
SPOOLER_WITH_LOOK_VS_LP = 2.5
PASTE_VS_REFERENCE = 2.0  # the paste to settle: the median against the reference's

# The form filled to reach the print question, each write shorter than the
# 15-key type-ahead; then the answer, and the Enter that starts the printing.
FORM_KEYS = [b"\r", b"Jane Public\r", b"12 Orchard Ln\r", b"Springfield\r", b"\r", b"y"]
PRINT_ANSWER = b"\r"
PRINT_TIMEOUT_S = 15.0


class BenchError(Exception):
    """A command did not behave as the benchmark drives it."""


@dataclass
class Command:
    name: str
    argv: list
    frame_marker: bytes
    to_prompt: list = field(default_factory=list)  # (keys, marker of the answer)
    end: list = field(default_factory=list)        # (keys, marker or None: no answer awaited)
    left_key: bytes = b""  # Left as the terminal sends it to this command; empty: no kinds of key typed
    settle: tuple = ()     # (key sent behind the paste, its echo); empty: no paste measured


@dataclass
class Results:
    frame_ms: list = field(default_factory=list)
    idle_cpu_ms: list = field(default_factory=list)
    idle_wakeups: list = field(default_factory=list)
    idle_bytes: list = field(default_factory=list)
    char_bytes: list = field(default_factory=list)
    echo_ms: list = field(default_factory=list)
    kind_echo_ms: dict = field(default_factory=dict)  # kind of key: its echo times
    maxrss_kb: list = field(default_factory=list)
    paste_ms: list = field(default_factory=list)
    sample_echo: bytes = b""


def now_ns():
    return time.monotonic_ns()  # CLOCK_MONOTONIC, the clock spawn.c stamps the start with


class Session:
    """One run of a command in its own pseudo-terminal."""

    live = set()  # sessions not yet reaped, ended on any way out

    def __init__(self, spawn, command, env, workdir):
        self.command = command
        report_read, report_write = os.pipe()
        pid, fd = pty.fork()
        if pid == 0:
            self._exec_child(spawn, command.argv, env, workdir, report_write)
        os.close(report_write)
        self.launcher, self.fd, self.report = pid, fd, report_read
        self.report_text = b""
        self.status = None
        self.maxrss_kb = None
        Session.live.add(self)
        started = self._report_line(b"started", MARKER_TIMEOUT_S).split()
        self.pid, self.start_ns = int(started[1]), int(started[2])

    @staticmethod
    def _exec_child(spawn, argv, env, workdir, report_write):
        try:
            if report_write != 3:
                os.dup2(report_write, 3)
            os.set_inheritable(3, True)
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            for number in (signal.SIGPIPE, signal.SIGXFSZ):  # ignored by Python, and so after exec
                signal.signal(number, signal.SIG_DFL)
            os.chdir(workdir)
            os.execve(spawn, [spawn] + argv, env)
        finally:
            os._exit(127)

    def _report_line(self, word, timeout, drain_terminal=False):
        """Waits for spawn's report line starting with `word`; may throw away terminal output meanwhile."""
        deadline = time.monotonic() + timeout
        while True:
            for line in self.report_text.split(b"\n")[:-1]:
                if line.startswith(word):
                    return line.decode()
            left = deadline - time.monotonic()
            if left <= 0:
                raise BenchError(f"{self.command.name}: no '{word.decode()}' report within {timeout:.0f} s")
            ready, _, _ = select.select([self.report, self.fd] if drain_terminal else [self.report], [], [], left)
            if self.fd in ready:
                self.read_terminal()
            if self.report in ready:
                chunk = os.read(self.report, 4096)
                if not chunk:
                    raise BenchError(f"{self.command.name}: spawn ended without '{word.decode()}' (not started?)")
                self.report_text += chunk

    def read_terminal(self):
        try:
            return os.read(self.fd, 65536)
        except OSError:  # EIO: every holder of the terminal's other side has closed it
            return b""

    def read_burst(self, marker=b""):
        """Reads until `marker` (any output when empty) has come and then 30 ms of silence.

        Returns the bytes and the time of the last of them."""
        data = bytearray()
        last_ns = None
        deadline = time.monotonic() + MARKER_TIMEOUT_S
        while True:
            complete = bool(data) and marker in data
            left = deadline - time.monotonic()
            if left <= 0:
                what = "silence" if complete else repr(marker or "any output")
                raise BenchError(f"{self.command.name}: no {what} within {MARKER_TIMEOUT_S:.0f} s; got {bytes(data[-200:])!r}")
            ready, _, _ = select.select([self.fd], [], [], min(QUIET_S, left) if complete else left)
            if not ready:
                if complete:
                    return bytes(data), last_ns
                continue
            chunk = self.read_terminal()
            if not chunk:
                if complete:
                    return bytes(data), last_ns
                raise BenchError(f"{self.command.name}: terminal closed before {marker!r}; got {bytes(data[-200:])!r}")
            last_ns = now_ns()
            data += chunk

    def send(self, keys):
        os.write(self.fd, keys)

    def drive(self, steps):
        for keys, marker in steps:
            self.send(keys)
            if marker is not None:
                self.read_burst(marker)

    def first_frame_ms(self):
        _, last_ns = self.read_burst(self.command.frame_marker)
        return (last_ns - self.start_ns) / 1e6

    def type_key(self, key, shown=True):
        """Types `key` alone; returns its echo and the ms until its last byte.

        `shown`: the key's bytes (or their capitals) must be in the echo."""
        sent_ns = now_ns()
        self.send(key)
        echo, last_ns = self.read_burst()
        if shown and key not in echo and key.upper() not in echo:
            raise BenchError(f"{self.command.name}: no echo of {key!r}; got {echo!r}")
        return echo, (last_ns - sent_ns) / 1e6

    def type_letters(self, results):
        for letter in TYPED:
            echo, ms = self.type_key(bytes([letter]))
            results.char_bytes.append(len(echo))
            results.echo_ms.append(ms)
            results.sample_echo = echo

    def type_kinds(self, results):
        """Each kind of key after a Left, KIND_CYCLES times over."""
        for _ in range(KIND_CYCLES):
            for kind, key in KEY_KINDS:
                results.kind_echo_ms.setdefault(LEFT, []).append(self.type_key(self.command.left_key, False)[1])
                results.kind_echo_ms.setdefault(kind, []).append(self.type_key(key)[1])

    def paste_ms(self):
        """PASTE and the settling key in one write; the ms until the last byte of that key's echo."""
        key, echo = self.command.settle
        sent_ns = now_ns()
        self.send(PASTE + key)
        _, last_ns = self.read_burst(echo)
        return (last_ns - sent_ns) / 1e6

    def to_print_question(self):
        """Reads the first screen and fills the form up to the print question.

        Returns the time of the first screen's last byte."""
        _, shown_ns = self.read_burst(self.command.frame_marker)
        for keys in FORM_KEYS:
            self.send(keys)
            self.read_burst()
        return shown_ns

    def wait_output(self, done, timeout_s, what):
        """Reads the terminal until `done(output since the call)` holds; returns the time it held.

        `done` may look at files too; `what` names the wait in the error."""
        output = bytearray()
        deadline = time.monotonic() + timeout_s
        while not done(output):
            if time.monotonic() > deadline:
                raise BenchError(f"{self.command.name}: no {what} within {timeout_s:.0f} s; "
                                 f"got {bytes(output[-200:])!r}")
            if select.select([self.fd], [], [], 0.001)[0]:
                output += self.read_terminal()
        return now_ns()

    def finish(self):
        """Sends the end keys, waits for the command's own end and reaps everything."""
        self.drive(self.command.end)
        self.wait_end()

    def wait_end(self, expected_status=0):
        """Waits for the command's own end, with exit `expected_status`, and reaps everything.

        Returns the time spawn's report of the end came."""
        ended = self._report_line(b"ended", EXIT_TIMEOUT_S, drain_terminal=True).split()
        ended_ns = now_ns()
        self.status, self.maxrss_kb = int(ended[1]), int(ended[2])
        self._reap(EXIT_TIMEOUT_S)
        if not os.WIFEXITED(self.status) or os.WEXITSTATUS(self.status) != expected_status:
            raise BenchError(f"{self.command.name}: ended with wait status {self.status}, not exit {expected_status}")
        return ended_ns

    def _reap(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.waitpid(self.launcher, os.WNOHANG)[0] != 0:
                self._close()
                return
            if select.select([self.fd], [], [], 0.01)[0]:
                self.read_terminal()
        self.kill()
        raise BenchError(f"{self.command.name}: spawn did not end")

    def kill(self):
        """Ends the command and spawn (one process group: spawn leads the terminal's session)."""
        if self not in Session.live:
            return
        try:
            os.killpg(self.launcher, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.launcher, 0)
        self._close()

    def _close(self):
        Session.live.discard(self)
        os.close(self.fd)
        os.close(self.report)

    def cpu_ns(self):
        """On-CPU time of all threads so far, from the scheduler (nanoseconds)."""
        total = 0
        try:
            for task in os.listdir(f"/proc/{self.pid}/task"):
                with open(f"/proc/{self.pid}/task/{task}/schedstat") as stat:
                    total += int(stat.read().split()[0])
        except OSError as error:
            raise BenchError(f"{self.command.name}: cannot read its CPU time ({error})") from error
        return total

    def wakeups(self):
        """Context switches of all threads so far: how often it woke up or was put aside."""
        total = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            with open(f"/proc/{self.pid}/task/{task}/status") as status:
                for line in status:
                    if "ctxt_switches:" in line:  # voluntary_ and nonvoluntary_
                        total += int(line.split()[1])
        return total


def timed_run(spawn, command, env, workdir, results):
    session = Session(spawn, command, env, workdir)
    try:
        frame_ms = session.first_frame_ms()
        session.drive(command.to_prompt)
        session.type_letters(results)
        if command.left_key:
            session.type_kinds(results)
        session.finish()
    finally:
        session.kill()
    results.frame_ms.append(frame_ms)
    results.maxrss_kb.append(session.maxrss_kb)
    if command.settle:
        results.paste_ms.append(paste_run(spawn, command, env, workdir))


def paste_run(spawn, command, env, workdir):
    """A run of its own, the prompt's field empty: the paste to settle, in ms."""
    session = Session(spawn, command, env, workdir)
    try:
        session.read_burst(command.frame_marker)
        session.drive(command.to_prompt)
        ms = session.paste_ms()
        session.finish()
    finally:
        session.kill()
    return ms


def idle_round(spawn, commands, env, workdir, seconds, results):
    """All commands brought to their prompt, then left alone side by side for `seconds`."""
    sessions = []
    try:
        for command in commands:
            session = Session(spawn, command, env, workdir)
            sessions.append(session)
            session.read_burst(command.frame_marker)
            session.drive(command.to_prompt)
        before = [(s.cpu_ns(), s.wakeups()) for s in sessions]
        written = drain(sessions, seconds)
        after = [(s.cpu_ns(), s.wakeups()) for s in sessions]
        for session, (cpu0, wake0), (cpu1, wake1) in zip(sessions, before, after):
            result = results[session.command.name]
            result.idle_cpu_ms.append((cpu1 - cpu0) / 1e6)
            result.idle_wakeups.append(wake1 - wake0)
            result.idle_bytes.append(written[session])
        for session in sessions:
            session.finish()
    finally:
        for session in sessions:
            session.kill()


def drain(sessions, seconds):
    """Reads whatever the sessions write for `seconds`; returns the bytes each wrote."""
    written = {s: 0 for s in sessions}
    by_fd = {s.fd: s for s in sessions}
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        ready, _, _ = select.select(list(by_fd), [], [], left)
        for fd in ready:
            chunk = by_fd[fd].read_terminal()
            written[by_fd[fd]] += len(chunk)
            if not chunk:  # the command has gone; its end is reported when it is finished
                del by_fd[fd]
    return written


# ---------------------------------------------------------------- the print path

def print_letter(spawn, argv, env, workdir, done):
    """One run up to the print answer; returns (ms from the answer until `done`, ru_maxrss kB, ms from
    the start to the first screen, which holds the look at a --printer destination).

    `done(output)` is asked about the terminal output since the answer and may look at files."""
    command = Command("talvorenquismeric printing", argv, frame_marker=b"ready [.]")
    started_ns = now_ns()
    session = Session(spawn, command, env, workdir)
    try:
        shown_ns = session.to_print_question()
        answered_ns = now_ns()
        session.send(PRINT_ANSWER)
        done_ns = session.wait_output(done, PRINT_TIMEOUT_S, f"end of the print to {argv[-1]}")
        session.finish()
    finally:
        session.kill()
    return (done_ns - answered_ns) / 1e6, session.maxrss_kb, (shown_ns - started_ns) / 1e6


def renamed_into_place(path):
    return lambda output: os.path.exists(path)


def written_whole(path):
    def done(output):
        try:
            with open(path, "rb") as pdf:
                pdf.seek(-6, os.SEEK_END)
                return pdf.read() == b"%%EOF\n"
        except OSError:  # not there yet, or shorter than its last line
            return False
    return done


def written_by_file(path):
    return lambda output: os.path.exists(path) and b"End Program" in output


def end_box_shown(output):
    return b"End Program" in output


def with_spooler(env):
    """`env` with the private spooler that bench/run.sh started (CUPS_SERVER, CUPS_SERVERROOT)."""
    return dict(env, **{name: os.environ[name] for name in ("CUPS_SERVER", "CUPS_SERVERROOT") if name in os.environ})


def lp_ms(queue, path, env):
    started_ns = now_ns()
    result = subprocess.run(["lp", "-d", queue, path], env=env, capture_output=True, timeout=PRINT_TIMEOUT_S)
    if result.returncode != 0:
        raise BenchError(f"lp -d {queue}: {result.stderr.decode().strip()}")
    return (now_ns() - started_ns) / 1e6


def print_path(spawn, program, env, workdir, queue, runs, spooler_rounds):
    """The print path's timings, each a list of ms; `queue` None leaves the spooler out."""
    program = os.path.abspath(program)
    no_spooler = dict(env, CUPS_SERVER=os.path.join(workdir, "no-spooler.sock"))
    spooler = with_spooler(env)
    letter = os.path.join(workdir, "bench-letter.prn")
    print_letter(spawn, [program, "--printer", f"file:{letter}"], env, workdir, written_by_file(letter))
    timings = {"pdf": [], "automatic": [], "spooler": [], "spooler_start": [], "spooler_print": [], "lp": [],
               "spooler_vs_lp": [], "print_vs_lp": [], "maxrss_kb": []}
    for run in range(runs + 1):  # the first round warms up and is not counted
        print(f"\rprint rounds {run}/{runs}", end="", file=sys.stderr, flush=True)
        pdf = os.path.join(workdir, "bench.pdf")
        automatic = os.path.join(workdir, "letter.pdf")
        for stale in (pdf, automatic):
            if os.path.exists(stale):
                os.remove(stale)
        pdf_ms, maxrss_kb, _ = print_letter(spawn, [program, "--printer", f"pdf:{pdf}"], env, workdir,
                                            renamed_into_place(pdf))
        automatic_ms, _, _ = print_letter(spawn, [program], no_spooler, workdir, written_whole(automatic))
        if run == 0:
            continue
        timings["pdf"].append(pdf_ms)
        timings["automatic"].append(automatic_ms)
        timings["maxrss_kb"].append(maxrss_kb)
    for run in range(spooler_rounds + 1 if queue else 0):  # the first round warms up
        print(f"\rspooler rounds {run}/{spooler_rounds}", end="", file=sys.stderr, flush=True)
        # lp's time is its whole run, the look at the queue included: the
        # program's counts its start too, with its own look before the form.
        def confirmed_ms():
            printed_ms, _, start_ms = print_letter(spawn, [program, "--printer", f"cups:{queue}"], spooler, workdir,
                                                   end_box_shown)
            return printed_ms, start_ms
        if run % 2 == 0:
            spooler_ms, start_ms = confirmed_ms()
            lp = lp_ms(queue, letter, spooler)
        else:
            lp = lp_ms(queue, letter, spooler)
            spooler_ms, start_ms = confirmed_ms()
        if run == 0:
            continue
        timings["spooler_start"].append(start_ms)
        timings["spooler_print"].append(spooler_ms)
        spooler_ms += start_ms
        timings["spooler"].append(spooler_ms)
        timings["lp"].append(lp)
        timings["spooler_vs_lp"].append(spooler_ms / lp)
        timings["print_vs_lp"].append(timings["spooler_print"][-1] / lp)
    return timings


def report_print_path(timings, runs, spooler_rounds):
    print(f"\nprint path, {runs} rounds (median; quartiles), from the Enter that answers the print question")
    rows = [("to the PDF on disk, pdf:PATH (ms)", "pdf"),
            ("to the PDF on disk, no spooler (ms)", "automatic")]
    for label, name in rows:
        print(f"  {label:40}{median(timings[name]):>10.1f}   {spread(timings[name], 1)}")
    print(f"  {'peak memory of a PDF run (MB)':40}{median(timings['maxrss_kb']) / 1024:>10.2f}   (no target)")
    if not timings["spooler"]:
        print("  the spooler was left out")
        return True
    print(f"the spooler, {spooler_rounds} rounds of the two side by side (median; quartiles)")
    rows = [("the start to the first screen (ms)", "spooler_start", 1),
            ("the print answer to the job confirmed (ms)", "spooler_print", 1),
            ("the two: cups:Q, its look counted (ms)", "spooler", 1),
            ("lp -d Q of the same letter (ms)", "lp", 1),
            ("the print answer to the job, against lp", "print_vs_lp", 2),
            ("the two against lp, per round", "spooler_vs_lp", 2)]
    for label, name, digits in rows:
        print(f"  {label:40}{median(timings[name]):>10.{digits}f}   {spread(timings[name], digits)}")
    ok = True
    for label, name, target in (("the wait for the job against lp", "print_vs_lp", SPOOLER_VS_LP),
                                ("the whole run, its look, against lp", "spooler_vs_lp", SPOOLER_WITH_LOOK_VS_LP)):
        ratio = median(timings[name])
        ok = ok and ratio <= target
        print(f"  {label:40}{ratio:>10.2f} x   target <= {target} x lp   {verdict(ratio <= target)}")
    return ok


# ---------------------------------------------------------------- the table

def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values, digits):
    if len(values) < 2:
        return ""
    q = statistics.quantiles(values, n=4)
    return f"{q[0]:.{digits}f}-{q[2]:.{digits}f}"


def percentile_90(values):
    return statistics.quantiles(values, n=10, method="inclusive")[8] if len(values) > 1 else values[0]


def verdict(ok):
    return "PASS" if ok else "FAIL"


def report(names, results, runs, idle_rounds, idle_seconds):
    prog, ref, dlg = (results[n] for n in names)
    start_ratio = median(prog.frame_ms) / median(ref.frame_ms)
    start_vs_dialog = median(prog.frame_ms) / median(dlg.frame_ms)
    idle_ms = median(prog.idle_cpu_ms)
    bytes_per_char = median(prog.char_bytes)
    memory_ratio = median(prog.maxrss_kb) / median(ref.maxrss_kb)
    checks = [
        ("start to first frame (ms)", [median(r.frame_ms) for r in (prog, ref, dlg)], 2,
         f"<= {START_VS_REFERENCE} x ref ({start_ratio:.2f} x), < dialog ({start_vs_dialog:.2f} x)",
         start_ratio <= START_VS_REFERENCE and start_vs_dialog < 1),
        (f"CPU in {idle_seconds:g} s wait (ms)", [median(r.idle_cpu_ms) for r in (prog, ref, dlg)], 1,
         f"0 ms ({idle_ms:.1f} ms)", round(idle_ms, 1) < IDLE_CPU_MS),  # judged as printed
        ("bytes per typed character", [median(r.char_bytes) for r in (prog, ref, dlg)], 0,
         f"<= {BYTES_PER_CHAR} ({bytes_per_char:g})", bytes_per_char <= BYTES_PER_CHAR),
        ("key to echo, letters (ms)", [median(r.echo_ms) for r in (prog, ref, dlg)], 2, "(no target; by kind below)",
         None),
        ("peak resident memory (MB)", [median(r.maxrss_kb) / 1024 for r in (prog, ref, dlg)], 2,
         f"<= {MEMORY_VS_REFERENCE} x ref ({memory_ratio:.2f} x)", memory_ratio <= MEMORY_VS_REFERENCE),
    ]
    title = f"{'median':28}" + "".join(f"{n:>19}" for n in names) + f"   {'target (measured)':44} result"
    print(f"\n{ROWS} x {COLS} pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8; {runs} timed runs of each "
          f"command and {idle_rounds} idle rounds of {idle_seconds:g} s, commands alternating; bursts end after "
          f"{QUIET_S * 1000:.0f} ms of silence")
    print(title)
    print("-" * len(title))
    all_met = True
    for label, values, digits, target, ok in checks:
        cells = "".join(f"{v:>19.{digits}f}" for v in values)
        print(f"{label:28}{cells}   {target:44} {'' if ok is None else verdict(ok)}")
        all_met = all_met and ok is not False
    print("\nspread (quartiles)")
    for label, attr, scale, digits in [("start to first frame (ms)", "frame_ms", 1, 2),
                                       ("CPU in wait (ms)", "idle_cpu_ms", 1, 2),
                                       ("bytes per typed character", "char_bytes", 1, 0),
                                       ("key to echo (ms)", "echo_ms", 1, 3),
                                       ("peak resident memory (MB)", "maxrss_kb", 1 / 1024, 2)]:
        cells = "".join(f"{spread([v * scale for v in getattr(results[n], attr)], digits):>19}" for n in names)
        print(f"{label:28}{cells}")
    print("\nwhile waiting at the prompt")
    print(f"{'wakeups in the wait':28}" + "".join(f"{median(results[n].idle_wakeups):>19g}" for n in names))
    print(f"{'bytes written in the wait':28}" + "".join(f"{median(results[n].idle_bytes):>19g}" for n in names))
    print("\nbytes sent for the last typed character")
    for n in names:
        print(f"  {n:22} {results[n].sample_echo!r}")
    return report_kinds(prog, ref) and report_paste(prog, ref) and all_met


def report_paste(prog, ref):
    """The paste to settle, the program against the ncursesw reference."""
    ratio = median(prog.paste_ms) / median(ref.paste_ms)
    ok = ratio <= PASTE_VS_REFERENCE
    print(f"\npaste to settle (ms): {len(PASTE)} letters at once, then one key; median (quartiles)")
    print(f"  {'talvorenquismeric (Backspace)':32}{median(prog.paste_ms):>10.2f}   {spread(prog.paste_ms, 2)}")
    print(f"  {'ncursesw ref (!)':32}{median(ref.paste_ms):>10.2f}   {spread(ref.paste_ms, 2)}")
    print(f"  {'against the reference':32}{ratio:>10.2f} x   target <= {PASTE_VS_REFERENCE} x ref   {verdict(ok)}")
    return ok


def report_kinds(prog, ref):
    """Key to echo for each kind of key, the program against the ncursesw reference."""
    print(f"\nkey to echo by kind of key (ms), against the ncursesw reference; target: median <= "
          f"{KIND_MEDIAN_VS_REFERENCE} x, 90th percentile <= {KIND_P90_VS_REFERENCE} x the reference's")
    title = (f"{'key':12}{'samples':>8}   {'median':>8}{'ref':>8}{'ratio':>8}   "
             f"{'90th pct':>8}{'ref':>8}{'ratio':>8}   result")
    print(title)
    print("-" * len(title))
    all_met = True
    for kind in [k for k, _ in KEY_KINDS] + [LEFT]:
        mine, theirs = prog.kind_echo_ms[kind], ref.kind_echo_ms[kind]
        medians = median(mine), median(theirs)
        p90s = percentile_90(mine), percentile_90(theirs)
        median_ratio, p90_ratio = medians[0] / medians[1], p90s[0] / p90s[1]
        ok = median_ratio <= KIND_MEDIAN_VS_REFERENCE and p90_ratio <= KIND_P90_VS_REFERENCE
        all_met = all_met and ok
        print(f"{kind:12}{len(mine):>8}   {medians[0]:>8.3f}{medians[1]:>8.3f}{median_ratio:>8.2f}   "
              f"{p90s[0]:>8.3f}{p90s[1]:>8.3f}{p90_ratio:>8.2f}   {verdict(ok)}")
    return all_met


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the release build of talvorenquismeric")
    parser.add_argument("--reference", required=True, help="the ncursesw reference (reference.c)")
    parser.add_argument("--spawn", required=True, help="the spawn helper (spawn.c)")
    parser.add_argument("--dialog", default=shutil.which("dialog"), help="dialog (default: from PATH)")
    parser.add_argument("--runs", type=int, default=21, help="timed runs of each command (default 21)")
    parser.add_argument("--idle-rounds", type=int, default=3, help="rounds of the wait at the prompt (default 3)")
    parser.add_argument("--idle-seconds", type=float, default=10.0, help="length of one wait (default 10)")
    parser.add_argument("--print-runs", type=int, default=11, help="rounds of the print path to a PDF (default 11)")
    parser.add_argument("--spooler-rounds", type=int, default=41,
                        help="rounds of the program and lp side by side on the spooler (default 41)")
    parser.add_argument("--queue", help="the private spooler's queue (CUPS_SERVER names the spooler); "
                                        "without it the spooler is left out")
    parser.add_argument("--spooler-pid", type=int, help="the private spooler's daemon, frozen for a stop; "
                                                        "without it that stop is left out")
    parser.add_argument("--promise-rounds", type=int, default=11,
                        help="rounds of the stops and the look at a silent spooler (default 11)")
    parser.add_argument("--deadline-rounds", type=int, default=5,
                        help="rounds of the 10 s deadline (default 5)")
    args = parser.parse_args()
    args.spawn = os.path.abspath(args.spawn)  # the commands run in a scratch directory
    if not args.dialog:
        sys.exit("bench: dialog is not installed (scripts/install-deps.sh bench installs it)")

    workdir = tempfile.mkdtemp(prefix="talvo-bench-")
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "HOME": workdir}
    commands = [
        Command("talvorenquismeric",
                [os.path.abspath(args.program), "--printer", f"file:{workdir}/letter.prn"],
                frame_marker=b"ready [.]",
                to_prompt=[(b"\r", b"Backup")],
                end=[(END_KEY, b"again"), (END_KEY, None)],
                left_key=b"\x1b[D",  # it leaves the terminal in normal cursor mode
                settle=(b"\x7f", b".")),  # Backspace: the last slot shows its dot again
        Command("ncursesw ref", [os.path.abspath(args.reference)], frame_marker=b"READY> ", end=[(b"q", None)],
                left_key=b"\x1bOD",  # keypad mode puts the terminal in application mode
                settle=(b"!", b"!")),
        Command("dialog", [args.dialog, "--inputbox", "Name", "8", "40"], frame_marker=b"ancel",
                end=[(b"\r", None)]),
    ]
    results = {c.name: Results() for c in commands}
    try:
        for command in commands:  # warm-up: caches and page tables, not counted
            timed_run(args.spawn, command, env, workdir, Results())
        for run in range(args.runs):
            print(f"\rtimed runs {run + 1}/{args.runs}", end="", file=sys.stderr, flush=True)
            for command in commands:
                timed_run(args.spawn, command, env, workdir, results[command.name])
        for round_number in range(args.idle_rounds):
            print(f"\ridle rounds {round_number + 1}/{args.idle_rounds}", end="", file=sys.stderr, flush=True)
            idle_round(args.spawn, commands, env, workdir, args.idle_seconds, results)
        timings = print_path(args.spawn, args.program, env, workdir, args.queue, args.print_runs,
                             args.spooler_rounds)
        promises = stops.measure(sys.modules[__name__], args.spawn, args.program, env, workdir, args.queue,
                                 args.spooler_pid, args.promise_rounds, args.deadline_rounds)
        print(file=sys.stderr)
    except BenchError as error:
        print(f"\nbench: {error}", file=sys.stderr)
        return 2
    finally:
        for session in list(Session.live):
            session.kill()
        shutil.rmtree(workdir, ignore_errors=True)
    met = report([c.name for c in commands], results, args.runs, args.idle_rounds, args.idle_seconds)
    met = report_print_path(timings, args.print_runs, args.spooler_rounds) and met
    met = stops.report(sys.modules[__name__], promises, args.promise_rounds, args.deadline_rounds) and met
    print("\nall targets met" if met else "\nsome targets NOT met")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
