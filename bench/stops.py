"""The times promised to users, measured on the release program (part of bench.py).

Each is judged by its 90th percentile over a fixed number of rounds, every
round a run of its own in a pseudo-terminal (through bench.py's Session):

  Ctrl+C, the spooler frozen   cups:QUEUE/held (an instance whose jobs wait)
                               through the tests' relay (tests/e2e/spooler_relay.py),
                               which passes the whole letter to the private spooler
                               and none of its answers; once it has cut them, the
                               spooler's daemon is stopped (SIGSTOP), so that the
                               job cannot be asked after either, and Ctrl+C comes
                               0.3 s later: from the Ctrl+C to the end of the run
                               (wait4 in spawn), which must come within a second
  Ctrl+C, a device that blocks file:FIFO, a FIFO whose reader holds its buffer full
                               and never reads, Ctrl+C 0.3 s into "Printing Letter"
  the look at a silent spooler cups:QUEUE at an address that takes connections
                               and never answers: from the start to the first
                               frame, which comes once the look's 2 s are over,
                               and no more than LATE_MS later
  the deadline                 file:FIFO as above, left alone: from the print
                               answer to "Device Timeout" on the screen, 10 s
                               and no more than LATE_MS later

A stopped spooler is continued on every way out. The end-to-end tests assert
the same promises with the slack of a busy machine (tests/e2e/poll.sh).
"""

import contextlib
import fcntl
import glob
import os
import signal
import socket
import subprocess
import sys
import time

STOP_PROMISE_MS = 1000      # "the run ends within a second"
LOOK_PROMISE_MS = 2000      # a spooler that does not answer within 2 s is left to the print
DEADLINE_MS = 10000         # a printer that does not answer for 10 s gives "Device Timeout"
LATE_MS = 100               # the screen after a bound's end: drawn at most this long after it
RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "spooler_relay.py")
IN_THE_WAIT_S = 0.3         # the Ctrl+C comes this long into "Printing Letter"
CTRL_C = b"\x03"            # a plain key in raw mode
STOPPED = 130


@contextlib.contextmanager
def frozen(pid):
    """The spooler's daemon stopped for the block, and continued however it ends."""
    os.kill(pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(pid, signal.SIGCONT)


@contextlib.contextmanager
def muted_spooler(b, workdir, spooler_env):
    """The relay that mutes the spooler's answers on the Print-Job's connection; yields its address."""
    address, log = os.path.join(workdir, "relay.sock"), os.path.join(workdir, "relay.log")
    for stale in (address, address + ".ready", log):
        with contextlib.suppress(FileNotFoundError):
            os.remove(stale)
    # As in printer_faults_e2e.sh: the first connections are the looks at the
    # queue before the form and at the first byte, the third the Print-Job's;
    # 900 bytes are within the letter, which ends near byte 1000.
    relay = subprocess.Popen([sys.executable, RELAY, address, spooler_env["CUPS_SERVER"], "mute", "900", log, "3"])
    try:
        deadline = time.monotonic() + b.MARKER_TIMEOUT_S
        while not os.path.exists(address + ".ready"):
            if time.monotonic() > deadline or relay.poll() is not None:
                raise b.BenchError("the spooler relay did not start")
            time.sleep(0.01)
        yield address, log
    finally:
        relay.kill()
        relay.wait()


def answers_cut(log):
    with open(log) as lines:
        return "cut\n" in lines.read()


@contextlib.contextmanager
def blocking_device(path):
    """A FIFO whose buffer is full and whose reader never reads, for the block."""
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    writer = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    try:
        fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
        with contextlib.suppress(BlockingIOError):
            while True:
                os.write(writer, b"#" * 4096)
        os.close(writer)
        writer = None
        yield
    finally:
        if writer is not None:
            os.close(writer)
        os.close(reader)
        os.remove(path)


@contextlib.contextmanager
def silent_spooler(path):
    """A spooler address that takes connections (the kernel's backlog) and never answers."""
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(64)
    try:
        yield
    finally:
        server.close()
        os.remove(path)


def to_print_question(b, spawn, argv, env, workdir):
    session = b.Session(spawn, b.Command("talvorenquismeric, a promise", argv, frame_marker=b"ready [.]"),
                        env, workdir)
    session.to_print_question()
    return session


def wait_for_output(session, text, timeout_s):
    """Reads the terminal until `text` has come; returns the time it came."""
    return session.wait_output(lambda output: text in output, timeout_s, repr(text))


def stopped_ms(b, session):
    """Ctrl+C a moment into the wait: the ms to the end of the run."""
    time.sleep(IN_THE_WAIT_S)
    pressed_ns = b.now_ns()
    session.send(CTRL_C)
    return (session.wait_end(STOPPED) - pressed_ns) / 1e6


def device_stop_ms(b, spawn, program, env, workdir, fifo):
    session = to_print_question(b, spawn, [program, "--printer", f"file:{fifo}"], env, workdir)
    try:
        with blocking_device(fifo):
            session.send(b.PRINT_ANSWER)
            wait_for_output(session, b"Printing Letter", b.PRINT_TIMEOUT_S)
            return stopped_ms(b, session)
    finally:
        session.kill()


def frozen_spooler_stop_ms(b, spawn, program, spooler_env, workdir, queue, spooler_pid):
    with muted_spooler(b, workdir, spooler_env) as (address, log):
        session = to_print_question(b, spawn, [program, "--printer", f"cups:{queue}/held"],
                                    dict(spooler_env, CUPS_SERVER=address), workdir)
        try:
            session.send(b.PRINT_ANSWER)
            wait_for_output(session, b"Printing Letter", b.PRINT_TIMEOUT_S)
            deadline = time.monotonic() + b.PRINT_TIMEOUT_S
            while not answers_cut(log):
                if time.monotonic() > deadline:
                    raise b.BenchError("the relay did not cut the spooler's answers")
                time.sleep(0.01)
            with frozen(spooler_pid):
                return stopped_ms(b, session)
        finally:
            session.kill()
            subprocess.run(["cancel", "-a", queue], env=spooler_env, capture_output=True, timeout=b.PRINT_TIMEOUT_S)


def look_ms(b, spawn, argv, env, workdir):
    session = b.Session(spawn, b.Command("talvorenquismeric, the look", argv, frame_marker=b"ready [.]"),
                        env, workdir)
    try:
        return session.first_frame_ms()
    finally:
        session.kill()


def deadline_ms(b, spawn, argv, env, workdir, fifo):
    with blocking_device(fifo):
        session = to_print_question(b, spawn, argv, env, workdir)
        try:
            answered_ns = b.now_ns()
            session.send(b.PRINT_ANSWER)
            reported_ns = wait_for_output(session, b"Device Timeout", DEADLINE_MS / 1000 + b.PRINT_TIMEOUT_S)
            session.wait_end(1)
            return (reported_ns - answered_ns) / 1e6
        finally:
            session.kill()


def remove_kept_letters(workdir):
    """A stopped or failed print keeps the letter in the working directory."""
    for kept in glob.glob(os.path.join(workdir, "letter*.pdf")) + glob.glob(os.path.join(workdir, "letter.prn")):
        os.remove(kept)


def measure(b, spawn, program, env, workdir, queue, spooler_pid, rounds, deadline_rounds):
    """The promised times, each a list of ms; a case without its spooler is left out."""
    program = os.path.abspath(program)
    spooler = b.with_spooler(env)
    fifo = os.path.join(workdir, "printer.fifo")
    silent = os.path.join(workdir, "silent.sock")
    frozen_too = bool(queue and spooler_pid)
    if frozen_too:
        options = os.path.join(workdir, ".cups", "lpoptions")  # HOME is the working directory
        os.makedirs(os.path.dirname(options), exist_ok=True)
        with open(options, "w") as lpoptions:
            lpoptions.write(f"Dest {queue}/held job-hold-until=indefinite\n")
    timings = {"frozen": [], "device": [], "look": [], "deadline": []}
    for run in range(rounds + 1):  # the first round warms up and is not counted
        print(f"\rpromise rounds {run}/{rounds}", end="", file=sys.stderr, flush=True)
        measured = {}
        if frozen_too:
            measured["frozen"] = frozen_spooler_stop_ms(b, spawn, program, spooler, workdir, queue, spooler_pid)
        measured["device"] = device_stop_ms(b, spawn, program, env, workdir, fifo)
        with silent_spooler(silent):
            measured["look"] = look_ms(b, spawn, [program, "--printer", "cups:Q"], dict(env, CUPS_SERVER=silent),
                                       workdir)
        remove_kept_letters(workdir)
        if run > 0:
            for name, ms in measured.items():
                timings[name].append(ms)
    for run in range(deadline_rounds):
        print(f"\rdeadline rounds {run + 1}/{deadline_rounds}", end="", file=sys.stderr, flush=True)
        timings["deadline"].append(deadline_ms(b, spawn, [program, "--printer", f"file:{fifo}"], env, workdir, fifo))
        remove_kept_letters(workdir)
    return timings


def report(b, timings, rounds, deadline_rounds):
    """The table of the promises; True when every one is kept."""
    print(f"\nthe times promised to users, {rounds} rounds ({deadline_rounds} of the deadline): "
          f"90th percentile against the promise (median; quartiles)")
    rows = [
        ("Ctrl+C, the spooler frozen (ms)", "frozen", 0, STOP_PROMISE_MS, f"<= {STOP_PROMISE_MS} ms"),
        ("Ctrl+C, a device that blocks (ms)", "device", 0, STOP_PROMISE_MS, f"<= {STOP_PROMISE_MS} ms"),
        ("first frame, a silent spooler (ms)", "look", LOOK_PROMISE_MS, LOOK_PROMISE_MS + LATE_MS,
         f"{LOOK_PROMISE_MS}-{LOOK_PROMISE_MS + LATE_MS} ms"),
        ("Device Timeout, a device that blocks (ms)", "deadline", DEADLINE_MS, DEADLINE_MS + LATE_MS,
         f"{DEADLINE_MS}-{DEADLINE_MS + LATE_MS} ms"),
    ]
    all_met = True
    for label, name, low, high, target in rows:
        values = timings[name]
        if not values:
            print(f"  {label:42}  left out (no private spooler)")
            continue
        p90 = b.percentile_90(values)
        ok = p90 <= high and min(values) >= low
        all_met = all_met and ok
        middle = f"({b.median(values):.1f}; {b.spread(values, 1) or 'one round'})"
        print(f"  {label:42}{p90:>9.1f}   {middle:28} target {target:18} {b.verdict(ok)}")
    return all_met
