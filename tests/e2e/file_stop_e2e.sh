#!/usr/bin/env bash
# A stop while the program waits on its letter file or device, in tmux: the
# printer a FIFO whose buffer is full and whose holder never reads, or a letter
# file whose lock another run keeps. Ctrl+C stops the run ("STOP", status 130)
# and SIGTERM ends it (status 143), each within about a second; the file
# keeps nothing of the letter.
#   file_stop_e2e.sh PROGRAM
set -euo pipefail

program=${1:?usage: file_stop_e2e.sh PROGRAM}
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/faults_lib.sh"

stop_promise_ms=1000  # a second

# Runs the whole dialogue in tmux up to the print answer and answers it.
print_to() {  # print_to DESTINATION
  start_at_print_question "$program" --printer "$1"
  tt_type y
  tt_keys Enter
  tt_wait_row 11 'Printing Letter'
  # Its first write or its first try of the lock follows the open at once.
  wait_for 10 holds_open "$(tt_command_pid)" "${1#file:}" || tt_fail "the program did not open ${1#file:}"
  sleep 0.2  # the program is in its wait now
}

# --- a FIFO whose holder never reads ----------------------------------------
# The script holds the FIFO open for reading and fills its buffer: the
# program's first write finds no room.
fifo=$tt_dir/printer.fifo
mkfifo "$fifo"
exec {holder}<>"$fifo"
dd if=/dev/zero of="/dev/fd/$holder" bs=4096 count=256 oflag=nonblock status=none 2>/dev/null || true

print_to "file:$fifo"
expect_stop "$stop_promise_ms" 130 tt_keys C-c
tt_wait_text "STOP at address"
echo "ok: Ctrl+C while the printer takes no data: STOP, status 130, $stop_ms ms after the key"

print_to "file:$fifo"
expect_stop "$stop_promise_ms" 143 terminate
echo "ok: SIGTERM while the printer takes no data: status 143, $stop_ms ms after the signal"

# --- a letter file whose lock another run keeps -------------------------------
letters=$tt_dir/letters.prn
echo kept >"$letters"
exec {held}>>"$letters"  # this script holds the lock, as another run would
flock -x "$held"

print_to "file:$letters"
expect_stop "$stop_promise_ms" 130 tt_keys C-c
tt_wait_text "STOP at address"
[[ $(<"$letters") == kept ]] || tt_fail "Ctrl+C while waiting for the lock: the file changed"
echo "ok: Ctrl+C while another run keeps the file's lock: STOP, status 130, $stop_ms ms after the key, the file unchanged"

print_to "file:$letters"
expect_stop "$stop_promise_ms" 143 terminate
[[ $(<"$letters") == kept ]] || tt_fail "SIGTERM while waiting for the lock: the file changed"
echo "ok: SIGTERM while another run keeps the file's lock: status 143, $stop_ms ms after the signal, the file unchanged"

echo "PASS: stops while the letter file waits"
