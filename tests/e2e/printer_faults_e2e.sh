#!/usr/bin/env bash
# Printer faults in the middle of a letter, each reported within the printer
# bound and leaving no half letter to be printed: a private spooler stopped or
# killed half way through the letter, a spooler address and a queue's socket
# printer that accept connections and never read, a printer device that blocks
# (a FIFO nobody reads) and one that goes away while the program waits for it.
#   printer_faults_e2e.sh PROGRAM PRINTER_FAULT_PROBE
# The probe holds its letter after "Dear Sirs," until told to go on. The
# spooler cases run with a bound of 2 s (TALVO_PRINTER_TIMEOUT); the blocking
# device runs the program itself with its 10 s bound.
set -euo pipefail

program=${1:?usage: printer_faults_e2e.sh PROGRAM PRINTER_FAULT_PROBE}
probe=${2:?usage: printer_faults_e2e.sh PROGRAM PRINTER_FAULT_PROBE}
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/faults_lib.sh"
source "$here/spooler_lib.sh"

short_bound=2
settle_ms=1000  # a letter whose answer did not come is looked up within a second more
bound_ms() { promised_ms $((${1:-$short_bound} * 1000 + settle_ms)); }  # the bound and the look-up, with room

# The probe's letter, as the printer should receive it.
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$dir/letter"

# --- the probe: start, hold half way, go on --------------------------------
start_probe() {  # start_probe DESTINATION: the probe runs in the background
  rm -f "$dir/go" "$dir/probe.out"
  TALVO_PRINTER_TIMEOUT=$short_bound "$probe" --printer "$1" "$dir/go" >"$dir/probe.out" 2>&1 &
  probe_pid=$!
}
wait_until_paused() {
  wait_for 10 grep -qx paused "$dir/probe.out" || fail "the probe did not print half a letter: $(cat "$dir/probe.out")"
}
# Lets the probe go on and waits for its end: probe_status, probe_report, probe_ms.
finish_probe() {
  touch "$dir/go"
  test_wait_child "$probe_pid" 30
  probe_status=$child_status
  ((probe_status != 124)) || fail "the probe has not ended within 30 s"
  probe_report=$(tail -n 2 "$dir/probe.out" | head -n 1)
  probe_ms=$(tail -n 1 "$dir/probe.out")
}
print_whole_letter() {  # print_whole_letter DESTINATION
  start_probe "$1"
  finish_probe
}
expect_report() {  # expect_report STATUS REPORT BOUND_MS WHAT
  [[ $probe_status == "$1" && $probe_report == "$2" ]] ||
    fail "$4: status $probe_status and \"$probe_report\", not $1 and \"$2\" ($(cat "$dir/probe.out"))"
  ((probe_ms <= $3)) || fail "$4: the report came after $probe_ms ms, not within $3 ms"
}

received_jobs() { ls "$dir/received" | grep -c '^job.*\.bin$' || true; }
job_completed() { lpstat -W completed -o "$1" 2>/dev/null | grep -q "^$1-$2 "; }
# After a fault, the next letter is the first that the printer receives: the
# letter cut short was never printed, and the spooler still works.
expect_next_letter_first() {  # expect_next_letter_first WHAT
  (($(received_jobs) == 0)) || fail "$1: the printer received a job before the next letter"
  print_whole_letter cups:Q
  [[ $probe_status == 0 && $probe_report =~ ^Letter\ sent\ to\ Q\ \(job\ ([0-9]+)\)$ ]] ||
    fail "$1: the next letter was not sent: $probe_report"
  local job=${BASH_REMATCH[1]}
  wait_for 30 job_completed Q "$job" || fail "$1: the next letter, job $job, was not printed"
  local received=("$dir/received"/job*.bin)
  ((${#received[@]} == 1)) || fail "$1: the printer received ${#received[@]} jobs, not the next letter alone"
  cmp -s "$dir/letter" "${received[0]}" || fail "$1: the printer received other bytes than the next letter"
  rm -f "${received[0]}"
}
restart_spooler() {
  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >>"$dir/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  started+=("$cupsd_pid")
  wait_for 15 spooler_runs || fail "the spooler did not start again"
}

# --- a queue's socket printer that accepts and never reads ------------------
cat >"$dir/deaf_socket.py" <<'EOF'
import os, socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
held = []
while True:
    held.append(server.accept()[0])
EOF
python3 "$dir/deaf_socket.py" "$dir/deaf.port" &
started+=($!)
wait_for 10 test -f "$dir/deaf.port" || fail "the deaf socket did not start"
deaf_port=$(<"$dir/deaf.port")

# The spooler takes the whole letter at once and waits for its printer: the
# run reports where the letter went, and the spooler holds all of it.
lpadmin -p Deaf -v "socket://127.0.0.1:$deaf_port" -E || fail "lpadmin could not add the queue Deaf"
print_whole_letter cups:Deaf
[[ $probe_status == 0 && $probe_report =~ ^Letter\ sent\ to\ Deaf\ \(job\ ([0-9]+)\)$ ]] ||
  fail "a deaf socket printer: status $probe_status, \"$probe_report\""
((probe_ms <= $(bound_ms))) || fail "a deaf socket printer: the report came after $probe_ms ms"
spooled=$(printf '%s/spool/d%05d-001' "$dir" "${BASH_REMATCH[1]}")
cmp -s "$dir/letter" "$spooled" || fail "the spooler does not hold the whole letter for its deaf printer"
cancel -a Deaf
echo "ok: a queue's socket printer that never reads: \"$probe_report\" after $probe_ms ms, the whole letter spooled"

# --- a spooler address that accepts and never reads ---------------------------
# A named queue: its look-up is bounded too, whatever libcups' own connections wait for.
CUPS_SERVER=127.0.0.1:$deaf_port print_whole_letter cups:Q
expect_report 1 "Device Timeout" "$(bound_ms)" "a deaf spooler address"
echo "ok: a spooler address that accepts and never reads: Device Timeout after $probe_ms ms"

# --- the spooler stopped half way through the letter ------------------------
start_probe cups:Q
wait_until_paused
test_pause "$cupsd_pid"
finish_probe
test_resume "$cupsd_pid"
expect_report 1 "Device Timeout" "$(bound_ms)" "the spooler stopped half way"
report_ms=$probe_ms
expect_next_letter_first "the spooler stopped half way"
echo "ok: the spooler stopped half way: Device Timeout after $report_ms ms; the letter cut short never printed"

# --- the spooler killed half way through the letter -------------------------
start_probe cups:Q
wait_until_paused
stop "$cupsd_pid"
finish_probe
# The letter goes to the spooler on a connection of its own, which nothing answers now.
expect_report 1 "Device Unavailable" "$(bound_ms)" "the spooler killed half way"
report_ms=$probe_ms
restart_spooler
expect_next_letter_first "the spooler killed half way"
echo "ok: the spooler killed half way: Device Unavailable after $report_ms ms; the letter cut short never printed"

# --- a printer device that blocks: a FIFO whose reader never reads ----------
# The holder keeps the FIFO open for reading with its buffer full but for
# ROOM bytes; on "drain" it reads what the FIFO got until the writer closes it,
# on "close" it closes its end.
cat >"$dir/fifo_holder.py" <<'EOF'
import fcntl, os, sys, time
fifo, room, control = sys.argv[1], int(sys.argv[2]), sys.argv[3]
reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
size = fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
filler = b"#" * (size - room)
while filler:
    filler = filler[os.write(writer, filler):]
os.close(writer)
open(control + ".ready", "w").close()
while not os.path.exists(control + ".drain") and not os.path.exists(control + ".close"):
    time.sleep(0.01)
if os.path.exists(control + ".close"):
    sys.exit(0)
os.set_blocking(reader, True)
data = bytearray()
while chunk := os.read(reader, 65536):
    data += chunk
with open(control + ".part", "wb") as f:
    f.write(data[size - room:])
os.rename(control + ".part", control + ".got")
EOF
start_fifo_holder() {  # start_fifo_holder ROOM
  fifo=$dir/printer.fifo
  rm -f "$fifo" "$dir/holder".*
  mkfifo "$fifo"
  python3 "$dir/fifo_holder.py" "$fifo" "$1" "$dir/holder" &
  started+=($!)
  wait_for 10 test -f "$dir/holder.ready" || fail "the FIFO holder did not start"
}

# Runs the whole dialogue in tmux up to the print answer.
run_to_print_answer() {  # run_to_print_answer COMMAND...: the program, perhaps in a wrapper
  start_at_print_question "$@"
  tt_type y
  tt_wait_row 23 '^Ready to Print Letter\? Y or N \[Y\]$'
}

letter_dated_today
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$dir/letter_today"

# With the program's own bound: room for the letter's first 100 bytes, then
# the device takes no more. Bytes a device has taken cannot be called back;
# what the program can promise is that it sends nothing after the report.
start_fifo_holder 100
run_to_print_answer "$program" --printer "file:$fifo"
answered_at=$(now_ms)
tt_keys Enter
expect_fatal_report "Device Timeout" 15
report_ms=$(($(now_ms) - answered_at))
((report_ms >= 9500 && report_ms <= $(promised_ms 10000))) ||
  tt_fail "a blocking device was reported after $report_ms ms, not after its bound of 10 s"
touch "$dir/holder.drain"
wait_for 10 test -f "$dir/holder.got" || fail "the FIFO holder did not read the FIFO"
got=$(wc -c <"$dir/holder.got")
((got <= 100)) && cmp -s -n "$got" "$dir/holder.got" "$dir/letter_today" ||
  fail "the blocking device received $got bytes that are not the start of the letter"
echo "ok: a printer device that blocks: Device Timeout $report_ms ms after the print answer;" \
  "the device kept the $got bytes it took before it blocked and nothing after the report"

# A device that goes away while the program waits for it: a write error to
# report, not a signal that ends the program with the terminal in raw mode.
start_fifo_holder 0
run_to_print_answer "$program" --printer "file:$fifo"
tt_keys Enter
wait_for 10 holds_open "$(tt_command_pid)" "$fifo" || tt_fail "the program did not open the FIFO"
touch "$dir/holder.close"
expect_fatal_report "Device Fault" 5
echo "ok: a printer device that goes away while the program waits: Device Fault, the terminal given back"

# --- a spooler wait stopped from the keyboard and from outside --------------
# The relay passes on the whole letter but none of the spooler's answers from
# then on: the program waits for the spooler with its own 10 s bound,
# "Printing Letter" on the screen. Ctrl+C ends the run as in the field editor,
# SIGTERM with the signal; either within a second, in which the job is looked
# up by its name. The held instance's job waits: it is cancelled, and the line
# after the run says so. Deaf's job is being printed: it is left to print, and
# the line says the letter was sent. With the whole spooler frozen the job
# cannot be asked after: the line says it may still print.
mkdir -p "$HOME/.cups"
echo 'Dest Q/held job-hold-until=indefinite' >"$HOME/.cups/lpoptions"
stop_frozen_print() {  # stop_frozen_print WHAT QUEUE STATUS COMMAND...: COMMAND stops the program
  local what=$1 queue=$2 expected=$3
  shift 3
  # The first connections are the looks at the queue before the form and at
  # the first byte; the third is the Print-Job's.
  start_relay mute 900 3  # within the letter, which ends near byte 1000
  run_to_print_answer env CUPS_SERVER="$relay_socket" "$program" --printer "cups:$queue"
  tt_keys Enter
  wait_for 10 relay_cut || tt_fail "$what: the relay did not hold the answers back"
  tt_wait_text "Printing Letter" 2
  [[ -z ${freeze_spooler:-} ]] || test_pause "$cupsd_pid"
  sleep 0.5  # well inside the wait
  ! tt_exited || tt_fail "$what: the run ended before the stop"
  expect_stop 1000 "$expected" "$@"
  [[ -z ${freeze_spooler:-} ]] || test_resume "$cupsd_pid"
  stop "$relay_pid"
}
kept='; the letter was kept in /.*/letter(-[0-9]+)?\.pdf'  # a stopped print keeps the letter

stop_frozen_print "Ctrl+C" Q/held 130 tt_keys C-c
tt_contains "STOP at address" || tt_fail "Ctrl+C during a spooler wait: no STOP notice"
expect_line_after "Ctrl+C" "^cups:Q/held: stopped before the spooler confirmed job [0-9]+; it was cancelled$kept\$"
no_job_pending Q || fail "Ctrl+C: the job was not cancelled: $(lpstat -W not-completed -o Q)"
echo "ok: Ctrl+C during a spooler wait: STOP and status 130 after $stop_ms ms, the waiting job cancelled"
stop_frozen_print "SIGTERM" Q/held 143 terminate
expect_line_after "SIGTERM" "^cups:Q/held: stopped before the spooler confirmed job [0-9]+; it was cancelled$kept\$"
no_job_pending Q || fail "SIGTERM: the job was not cancelled: $(lpstat -W not-completed -o Q)"
echo "ok: SIGTERM during a spooler wait: status 143 after $stop_ms ms, the waiting job cancelled"
hang_up() { kill -HUP "$(tt_command_pid)"; }
stop_frozen_print "SIGHUP" Q/held 129 hang_up
expect_line_after "SIGHUP" "^cups:Q/held: stopped before the spooler confirmed job [0-9]+; it was cancelled$kept\$"
no_job_pending Q || fail "SIGHUP: the job was not cancelled: $(lpstat -W not-completed -o Q)"
echo "ok: SIGHUP during a spooler wait: status 129 after $stop_ms ms, the waiting job cancelled"
stop_frozen_print "Ctrl+C while printing" Deaf 130 tt_keys C-c
expect_line_after "Ctrl+C while printing" '^Letter sent to Deaf \(job [0-9]+\)$'
[[ -n $(lpstat -W not-completed -o Deaf) ]] || fail "Ctrl+C while printing: the job being printed was cancelled"
cancel -a Deaf
echo "ok: Ctrl+C while the job is printed: status 130 after $stop_ms ms, the job left to print and the letter sent"
freeze_spooler=1 stop_frozen_print "Ctrl+C, the spooler frozen" Q/held 130 tt_keys C-c
expect_line_after "Ctrl+C, the spooler frozen" "^cups:Q/held: stopped before the spooler confirmed the letter; it may still print$kept\$"
cancel -a Q
wait_for 20 no_job_pending Q || fail "the held letter was not cancelled: $(lpstat -W not-completed -o Q)"
echo "ok: Ctrl+C with the spooler frozen: status 130 after $stop_ms ms, the line says the letter may still print"
rm "$HOME/.cups/lpoptions"

# --- the reason of a failure, after the run ---------------------------------
# A queue removed while the form is filled in: the start found it, the print
# does not, at the first byte.
lpadmin -p Gone -v "socket://127.0.0.1:$deaf_port" -E || fail "lpadmin could not add the queue Gone"
run_to_print_answer "$program" --printer cups:Gone
lpadmin -x Gone
tt_keys Enter
expect_fatal_report "Device Unavailable" 5
tt_contains "cups:Gone: the spooler has no such queue" ||
  tt_fail "no line after the run that says where the letter was to go and why"
echo "ok: the line after the run: cups:Gone: the spooler has no such queue"

# --- a letter file that meets the file size limit half way -----------------
# 1,024 bytes may be written: the earlier letters' 800 and the start of this one.
# The file is reported full and keeps nothing of the letter cut short.
letters=$dir/letters.prn
printf '%.0s#' {1..800} >"$letters"
cp "$letters" "$dir/letters.before"
run_to_print_answer bash -c 'ulimit -f 1; exec "$0" "$@"' "$program" --printer "file:$letters"
tt_keys Enter
expect_fatal_report "Out of Paper" 5
cmp -s "$dir/letters.before" "$letters" || fail "the letter file keeps $(($(wc -c <"$letters") - 800)) bytes of the letter cut short"
echo "ok: a letter file over the size limit: Out of Paper, the file as it was before the letter"

echo "PASS: printer faults"
