#!/usr/bin/env bash
# The letter through a real print spooler: a private cupsd of this test's own,
# listening only on a Unix socket in a temporary directory, with a raw queue
# whose device is a socket printer on 127.0.0.1 that this script listens on,
# and a queue with a driver (the generic PDF printer) in front of the same
# socket printer.
#   spooler_e2e.sh PRINT_PROBE
# PRINT_PROBE is letter_print_probe: it prints the letter dated 12-25-1999.
set -euo pipefail

probe=${1:?usage: spooler_e2e.sh PRINT_PROBE}
source "$(dirname "$0")/spooler_lib.sh"

jobs_done=0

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
  wait_for 30 no_job_pending Q || fail "$destination: the job did not complete"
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

# --- a queue with a driver: the letter is UTF-8 text on one sheet ---
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
[[ -f $ppd ]] || fail "missing $ppd: run scripts/install-deps.sh test"
test_need pdfinfo
lpadmin -p Pages -v "socket://127.0.0.1:$port" -P "$ppd" -E 2>/dev/null || fail "lpadmin could not add the queue Pages"
count_pages_of_next_job() {  # pages: the page count of the PDF the socket printer receives next
  jobs_done=$((jobs_done + 1))
  local received="$dir/received/job$jobs_done.bin"
  wait_for 60 test -f "$received" || fail "Pages: the socket printer received no PDF"
  wait_for 30 no_job_pending Pages || fail "Pages: the job did not complete"
  pages=$(pdfinfo "$received" | awk '$1 == "Pages:" {print $2}')
}

# The letter's bytes as every queue got them before: each form feed starts a sheet.
lp -d Pages "$dir/letter40" >/dev/null || fail "lp could not print to Pages"
count_pages_of_next_job
pages_before=$pages
((pages_before == 3)) || fail "the letter's bytes came out on $pages_before sheets on Pages, not the 3 expected"

# The name and address with accents, as the field editor keeps them: code page 437.
start=$(now_ms)
note=$("$probe" --printer cups:Pages $'Jos\x82 M\x81ller' $'Rue de l\'\x90glise 3' '75004 Paris' ' ') ||
  fail "cups:Pages: the probe reported '$note'"
handed_over=$(($(now_ms) - start))
[[ $note =~ ^Letter\ sent\ to\ Pages\ \(job\ ([0-9]+)\)$ ]] || fail "cups:Pages: delivery note '$note'"
job=${BASH_REMATCH[1]}
count_pages_of_next_job
pages_after=$pages
((pages_after == 1)) || fail "the letter came out on $pages_after sheets on Pages, not one"
# The document the spooler kept: the letter as typed, in UTF-8, without the form feeds.
letter_bytes 'José Müller' "Rue de l'Église 3" '75004 Paris' | head -c -6 >"$dir/letter_utf8"
spooled=$(printf '%s/spool/d%05d-001' "$dir" "$job")
cmp "$dir/letter_utf8" "$spooled" || {
  diff <(od -c "$dir/letter_utf8") <(od -c "$spooled") | head -n 20 >&2
  fail "cups:Pages: the spooler kept another document than the letter in UTF-8"
}
echo "ok: cups:Pages ($note): the letter as typed in UTF-8, on $pages_after sheet" \
  "($pages_before with the form feeds); handed over and confirmed in $handed_over ms"

# A saved instance of a queue takes the job under its name; one nobody saved is no destination.
mkdir -p "$HOME/.cups"
echo 'Dest Q/draft job-priority=10' >"$HOME/.cups/lpoptions"
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$dir/letter40"
note=$("$probe" --printer cups:Q/draft 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ' ') ||
  fail "cups:Q/draft: the probe reported '$note'"
[[ $note =~ ^Letter\ sent\ to\ Q/draft\ \(job\ [0-9]+\)$ ]] || fail "cups:Q/draft: delivery note '$note'"
jobs_done=$((jobs_done + 1))
wait_for 30 test -f "$dir/received/job$jobs_done.bin" || fail "cups:Q/draft: the socket printer received no job"
cmp -s "$dir/letter40" "$dir/received/job$jobs_done.bin" || fail "cups:Q/draft: the printer received other bytes"
echo "ok: cups:Q/draft: $note"

# The options saved for the spooler's own default destination (Q, since lpadmin
# -d above) reach its job when no queue is named: this one is held.
echo 'Dest Q job-hold-until=indefinite' >"$HOME/.cups/lpoptions"
note=$("$probe" --printer cups 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ' ') ||
  fail "cups, Q's options saved: the probe reported '$note'"
[[ $note =~ ^Letter\ sent\ to\ Q\ \(job\ ([0-9]+)\)$ ]] || fail "cups, Q's options saved: delivery note '$note'"
job=${BASH_REMATCH[1]}
lpstat -l -o Q | grep -A3 "^Q-$job " | grep -q 'job-hold-until-specified' ||
  fail "cups, Q's options saved: job $job was not held: $(lpstat -l -o Q)"
cancel "Q-$job"
wait_for 20 no_job_pending Q || fail "the held letter was not cancelled: $(lpstat -W not-completed -o Q)"
echo 'Dest Q/draft job-priority=10' >"$HOME/.cups/lpoptions"
echo "ok: cups, the default Q's options saved: job $job held as they say"

# Prints through `destination` and expects the fatal report `message` and,
# after the run, where the letter was to go and why in plain words.
expect_failure() {  # DESTINATION MESSAGE NOTE
  local report status=0 note
  report=$("$probe" --printer "$1" a b c d 2>"$dir/note") || status=$?
  note=$(<"$dir/note")
  [[ $status == 1 && $report == "$2" && $note == "$3" ]] ||
    fail "$1: expected '$2' with exit status 1 and \"$3\", got '$report' with $status and \"$note\""
  echo "ok: $1 -> $2, \"$note\""
}

expect_failure cups:NO_SUCH_QUEUE "Device Unavailable" "cups:NO_SUCH_QUEUE: the spooler has no such queue"
expect_failure cups:Q/nosuch "Device Unavailable" "cups:Q/nosuch: the queue Q has no instance nosuch"

cupsdisable Q
expect_failure cups:Q "Device Fault" "cups:Q: the queue is stopped"
cupsenable Q

# A queue that refuses new jobs.
cupsreject Q
expect_failure cups:Q "Device Fault" "cups:Q: the queue does not accept jobs"
cupsaccept Q

# A queue that asks for a password: the program never asks for one (libcups
# would on the terminal the program draws), and says why the print failed.
cat >>"$dir/etc/cupsd.conf" <<'EOF'
<Policy locked>
  <Limit Print-Job Create-Job Send-Document>
    AuthType Basic
    Require user talvo-nobody-has-this-name
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
kill -HUP "$cupsd_pid"  # the spooler reads its settings again
add_locked_queue() { lpadmin -p Locked -v "socket://127.0.0.1:$port" -E -o printer-op-policy=locked 2>/dev/null; }
wait_for 15 add_locked_queue || fail "lpadmin could not add the queue Locked"
expect_failure cups:Locked "Device Fault" "cups:Locked: the spooler does not let this user print there" </dev/null

# A spooler that accepts the connection and never answers.
start_silent_spooler "$dir/silent.sock"
# The bound shortened for the test: the 10 s one is measured in printer_faults_e2e.
TALVO_PRINTER_TIMEOUT=2 CUPS_SERVER=$dir/silent.sock expect_failure cups "Device Timeout" \
  "cups: the spooler did not answer within 2 s"
stop "$silent_pid"

# No spooler at all.
stop "$cupsd_pid"
expect_failure cups "Device Unavailable" "cups: no spooler answers at $CUPS_SERVER"

echo "PASS: the letter through a private spooler"
