#!/usr/bin/env bash
# The letter through a real print spooler: a private cupsd of this test's own,
# listening only on a Unix socket in a temporary directory, with a raw queue
# whose device is a socket printer on 127.0.0.1 that this script listens on.
#   spooler_e2e.sh PRINT_PROBE
# PRINT_PROBE is letter_print_probe: it prints the letter dated 12-25-1999.
set -euo pipefail

probe=${1:?usage: spooler_e2e.sh PRINT_PROBE}
source "$(dirname "$0")/spooler_lib.sh"
trap spooler_cleanup EXIT

jobs_done=0
no_job_pending() { [[ -z $(lpstat -W not-completed -o Q 2>/dev/null) ]]; }

# Prints through `destination`, waits until the socket printer has the job's
# bytes and the spooler reports it completed, and compares the bytes.
print_and_compare() {  # DESTINATION EXPECTED_FILE NAME ADDR1 ADDR2 ADDR3
  local destination=$1 expected=$2
  shift 2
  local start note handed_over
  start=$(now_ms)
  note=$("$probe" --printer "$destination" "$@") || fail "$destination: the probe reported '$note'"
  handed_over=$(($(now_ms) - start))
  [[ $note =~ ^Letter\ sent\ to\ Q\ \(job\ [0-9]+\)$ ]] || fail "$destination: delivery note '$note'"
  jobs_done=$((jobs_done + 1))
  local received="$dir/received/job$jobs_done.bin"
  wait_for 30 test -f "$received" || fail "$destination: the socket printer received no job"
  wait_for 30 no_job_pending || fail "$destination: the job did not complete"
  local elapsed=$(($(now_ms) - start))
  cmp "$expected" "$received" || {
    diff <(od -c "$expected") <(od -c "$received") | head -n 20 >&2
    fail "$destination: the printer received other bytes"
  }
  echo "ok: $destination ($note): $(wc -c <"$received") bytes as expected;" \
    "from the print answer: handed over in $handed_over ms, printed and completed in $elapsed ms"
}

# The 41-line letter to the named queue.
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Apt 4' 'Springfield, IL 62701' >"$dir/letter41"
print_and_compare cups:Q "$dir/letter41" 'Jane Q. Public' '12 Orchard Lane' 'Apt 4' 'Springfield, IL 62701'

# The 40-line letter to the spooler's default destination.
lpadmin -d Q || fail "lpadmin could not set the default destination"
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$dir/letter40"
print_and_compare cups "$dir/letter40" 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ' '

# Prints through `destination` and expects the fatal report `message`.
expect_failure() {  # DESTINATION MESSAGE
  local report status=0
  report=$("$probe" --printer "$1" a b c d) || status=$?
  [[ $status == 1 && $report == "$2" ]] ||
    fail "$1: expected '$2' with exit status 1, got '$report' with $status"
  echo "ok: $1 -> $2"
}

expect_failure cups:NO_SUCH_QUEUE "Device Unavailable"

cupsdisable Q
expect_failure cups:Q "Device Fault"
cupsenable Q

# A queue that refuses new jobs.
cupsreject Q
expect_failure cups:Q "Device Fault"
cupsaccept Q

# A spooler that accepts the connection and never answers.
cat >"$dir/silent_spooler.py" <<'EOF'
import os, socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(4)
open(sys.argv[1] + ".ready", "w").close()
held = []
while True:
    held.append(server.accept()[0])
EOF
python3 "$dir/silent_spooler.py" "$dir/silent.sock" &
silent_pid=$!
started+=("$silent_pid")
wait_for 10 test -f "$dir/silent.sock.ready" || fail "the silent spooler did not start"
# The bound shortened for the test: the 10 s one is measured in printer_faults_e2e.
TALVO_PRINTER_TIMEOUT=2 CUPS_SERVER=$dir/silent.sock expect_failure cups "Device Timeout"
stop "$silent_pid"

# No spooler at all.
stop "$cupsd_pid"
expect_failure cups "Device Unavailable"

echo "PASS: the letter through a private spooler"
