#!/usr/bin/env bash
# The letter where `lp` prints, on a small private network (network_lib.sh): a
# driverless queue, a printer found by DNS-SD and never added (named, as the
# lpoptions default, and with its temporary queue removed between the look at
# the start and the print), a spooler that wants encryption, a queue that checks
# who prints (the peer's credentials on the local socket, a password over TCP)
# and a secure connection that cannot be made.
#
# First `lp` prints the letter's text in each case: one page at the printer,
# its text read back, or its own refusal. Then the program prints the same
# letter in tmux, as a user does: "Letter sent to NAME (job N)" after the run
# and one page at the printer holding the same text as lp's; where it cannot
# print, "Device Unavailable", the reason after the run and the letter kept.
# Each step's time is shown.
#   spooler_network_e2e.sh PROGRAM [CASE...]
# CASEs (the names of the functions below) run only those, for work on one.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/network_lib.sh"  # runs this script again in namespaces of its own
program=$(realpath "${1:?usage: spooler_network_e2e.sh PROGRAM}")
source "$here/lib.sh"
source "$here/faults_lib.sh"
source "$here/letter_lib.sh"
trap 'tt_cleanup; net_cleanup' EXIT

fail() {  # fail MESSAGE: the case and what failed, the logs' ends, the screen
  net_show_logs
  tt_fail "$case: $*"
}

start_net_printer NetEve 8501  # found on the network, never added
start_net_printer Office 8502  # behind the queues
printers=(NetEve Office)

# The letter's text as the program hands it to the spooler (UTF-8, CR LF, no
# form feeds), and as it reads back from the page.
LETTER_DATE=$(LC_ALL=C date +'%B %d, %Y')  # the program dates the letter today
letter=$net_dir/letter.txt
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' | head -c -6 >"$letter"
expected_text=$(tr -d '\r' <"$letter" | sed 's/ *$//' | awk 'NF {seen = 1} seen')

default_destination() {  # default_destination NAME: the lpoptions default of the spooler's clients
  mkdir -p "$HOME/.cups"
  echo "Default $1" >"$HOME/.cups/lpoptions"
}

# --- the cases ---
# Each case is a function that sets what differs from case_defaults:
#   spooler            the spooler (use_spooler; its queues stand in front of Office)
#   user               who prints: root or nobody
#   lp_destination     lp -d's destination; lp's default where empty
#   program_printer    the program's --printer
#   printer            where the page comes out; - where nothing prints
#   lp_prompt          lp runs in a terminal, shows this, and gets an empty answer
#   lp_refusal         lp's last line where it cannot print (status 1)
#   program_line       the program's line after the run (an extended regex): the
#                      delivery note, or where nothing prints the reason before
#                      "; the letter was kept in DIR/letter.pdf"
#   before             run before each half of the case
#   between            run between the look at the destination and the print:
#                      for lp right before it, for the program at the print question
case_defaults() {
  spooler= user=root lp_destination= program_printer= printer= lp_prompt= lp_refusal= program_line=
  before=: between=:
}

driverless_queue() {
  spooler=driverless lp_destination=Eve program_printer=cups:Eve printer=Office
  program_line='Letter sent to Eve \(job [0-9]+\)'
}
found_printer() {
  spooler=discovery lp_destination=NetEve program_printer=cups:NetEve printer=NetEve
  program_line='Letter sent to NetEve \(job [0-9]+\)'
  before='never_added NetEve'
}
found_printer_as_default() {
  spooler=discovery program_printer=cups printer=NetEve
  lp_refusal='lp: Error - ~/.cups/lpoptions file names default destination that does not exist.'
  program_line='Letter sent to NetEve \(job [0-9]+\)'
  before='never_added NetEve; default_destination NetEve'
}
found_printer_queue_removed() {
  spooler=discovery lp_destination=NetEve program_printer=cups:NetEve printer=NetEve
  program_line='Letter sent to NetEve \(job [0-9]+\)'
  before='make_temporary_queue NetEve' between='remove_temporary_queue NetEve'
}
encryption_required() {
  spooler=encrypted lp_destination=Secure program_printer=cups:Secure printer=Office
  program_line='Letter sent to Secure \(job [0-9]+\)'
}
peer_credentials_root() {
  spooler=peer_credentials lp_destination=Checked program_printer=cups:Checked printer=Office
  program_line='Letter sent to Checked \(job [0-9]+\)'
}
peer_credentials_nobody() {
  peer_credentials_root
  user=nobody
}
password_over_tcp() {
  spooler=password lp_destination=Checked program_printer=cups:Checked printer=-
  lp_prompt="Password for root on $net_client_addr?" lp_refusal='lp: Unauthorized'
  program_line='cups:Checked: .*asks for a password.*`?lp`? .*'
}
no_secure_connection() {
  spooler=tls_broken lp_destination=Secure program_printer=cups:Secure printer=-
  lp_refusal='lp: Error - The printer or class does not exist.'
  program_line='cups:Secure: no secure connection to the spooler could be made'
}
cases=(driverless_queue found_printer found_printer_as_default found_printer_queue_removed
  encryption_required peer_credentials_root peer_credentials_nobody password_over_tcp no_secure_connection)
if (($# > 1)); then cases=("${@:2}"); fi

# COMMAND as $user (root runs it as it is: runuser would set HOME to root's).
as_user() { if [[ $user == root ]]; then "$@"; else runuser -u "$user" -- "$@"; fi; }
tt_start_as_user() { if [[ $user == root ]]; then tt_start "$@"; else tt_start runuser -u "$user" -- "$@"; fi; }
program_copy=$(tt_reachable_copy "$program")  # the checkout may be closed to nobody

# The documents at each printer and the spooler's jobs now, for nothing_printed
# and one_page_printed.
declare -A documents_before=()
count_documents() {
  local name
  for name in "${printers[@]}"; do documents_before[$name]=$(printer_document_count "$name"); done
  jobs_before=$(spooler_job_count)
}
nothing_printed() {
  local name
  for name in "${printers[@]}"; do
    (($(printer_document_count "$name") == documents_before[$name])) || fail "$name received a document"
  done
  (($(spooler_job_count) == jobs_before)) || fail "the spooler holds a new job: $(CUPS_SERVER=$spooler_socket lpstat -W all -o)"
}
# One new document at $printer, one page, the letter's text; sets page_ms (from
# START_MS to the document's arrival), received_text and received_size.
one_page_printed() {  # one_page_printed START_MS
  wait_for 30 documents_reach "$printer" $((documents_before[$printer] + 1)) || fail "$printer received no document"
  page_ms=$(($(now_ms) - $1))
  wait_for 30 no_job_waits || fail "the job did not complete: $(lpstat -W not-completed -o 2>&1)"
  (($(printer_document_count "$printer") == documents_before[$printer] + 1)) || fail "$printer received more than one document"
  local document pages
  document=$(printer_documents "$printer" | tail -n 1)
  pages=$(pdf_pages "$document")
  [[ $pages == 1 ]] || fail "$printer received $pages pages, not one"
  received_size=$(pdf_page_size "$document")
  received_text=$(pdf_letter_text "$document") || fail "the document at $printer does not read back"
  expect_letter_text "the page at $printer" "$received_text"
}
expect_letter_text() {  # expect_letter_text WHAT TEXT
  [[ $2 == "$expected_text" ]] || fail "$1 holds another text:$(diff <(echo "$expected_text") <(echo "$2") | head -n 20)"
}

# --- lp's half ---
declare -A lp_pages=() lp_times=()
lp_half() {
  eval "$before"
  count_documents
  eval "$between"
  local destination=() start status=0 said
  [[ -n $lp_destination ]] && destination=(-d "$lp_destination")
  start=$(now_ms)
  if [[ -n $lp_prompt ]]; then
    tt_start_as_user lp "${destination[@]}" "$letter"
    tt_wait_text "$lp_prompt"
    lp_times[$case]="$(($(now_ms) - start)) ms to ask"
    tt_keys Enter
    status=$(tt_wait_exit)
    said=$(tt_capture | grep . | tail -n 1)
  else
    said=$(as_user setsid -w lp "${destination[@]}" "$letter" 2>&1 </dev/null) || status=$?
    lp_times[$case]="$(($(now_ms) - start)) ms"
  fi
  if [[ -z $lp_refusal ]]; then
    [[ $status == 0 && $said =~ ^request\ id\ is\  ]] || fail "lp: status $status, \"$said\""
    one_page_printed "$start"
    lp_pages[$case]="$received_size|$received_text"
    lp_times[$case]+=", the page at $printer after $page_ms ms"
  else
    [[ $status == 1 && $said == "$lp_refusal" ]] || fail "lp: status $status, \"$said\", not 1, \"$lp_refusal\""
    nothing_printed
  fi
  echo "ok: $case: lp${lp_destination:+ -d $lp_destination}${lp_prompt:+ asks \"$lp_prompt\",} \"$said\" (${lp_times[$case]})"
}

# --- the program's half ---
ends_or_shows_first_screen() { tt_exited || tt_row_matches 23 'when ready'; }
line_matches() { tt_capture -J | sed 's/ *$//' | grep -qE -- "$1"; }
regex_quote() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1"; }

# The program, as $user, from the working directory DIR up to the print question;
# one that ends before its first screen fails the case at once.
program_at_print_question() {  # program_at_print_question DIR
  cd "$1"
  tt_start_as_user "$program_copy" --printer "$program_printer"
  cd "$tt_work"
  wait_for 10 ends_or_shows_first_screen || true
  ! tt_exited || fail "the program ended before its first screen with status $(<"$tt_dir/status")"
  tt_keys Enter
  local line
  for line in 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ''; do
    tt_wait_row 24 'Press ESC key to change or Up-Arrow to Backup'
    [[ -n $line ]] && tt_type "$line"
    tt_keys Enter
  done
  tt_wait_row 23 '^Ready to Print Letter\? Y or N \[\.\]$'
}

program_half() {
  eval "$before"
  local dir=$tt_dir/$case start status
  mkdir -m 777 "$dir"
  program_at_print_question "$dir"
  count_documents
  eval "$between"
  start=$(now_ms)
  tt_type y
  tt_keys Enter
  # The print's deadline is 10 s: the run has ended well before 20 s.
  wait_for 20 tt_exited || fail "the program has not ended 20 s after the print answer"
  if [[ $printer != - ]]; then
    status=$(<"$tt_dir/status")
    [[ $status == 0 ]] || fail "the print ended with status $status"
    wait_for 5 line_matches "^$program_line\$" || fail "no line after the run matching /$program_line/"
    local ended=$(($(now_ms) - start))
    one_page_printed "$start"
    [[ -z ${lp_pages[$case]:-} || "$received_size|$received_text" == "${lp_pages[$case]}" ]] ||
      fail "the page is not lp's: $received_size, lp's ${lp_pages[$case]%%|*}"
    echo "ok: $case: --printer $program_printer: \"$(tt_capture -J | grep -E -- "$program_line")\"" \
      "(ended $ended ms after the print answer, the page at $printer after $page_ms ms; lp: ${lp_times[$case]})"
  else
    tt_contains "Device Unavailable at address" || fail "the run ended without \"Device Unavailable\""
    expect_fatal_report "Device Unavailable"
    local line="^$program_line; the letter was kept in $(regex_quote "$dir")/letter\\.pdf\$"
    wait_for 5 line_matches "$line" || fail "no line after the run matching /$line/"
    local kept
    kept=$(pdf_letter_text "$dir/letter.pdf") || fail "the kept letter does not read back"
    expect_letter_text "the kept letter" "$kept"
    nothing_printed
    echo "ok: $case: --printer $program_printer: Device Unavailable, the letter kept" \
      "($(($(now_ms) - start)) ms after the print answer; lp: ${lp_times[$case]})"
  fi
}

for case in "${cases[@]}"; do
  case_defaults
  "$case"
  use_spooler "$spooler" Office
  lp_half
done
for case in "${cases[@]}"; do
  case_defaults
  "$case"
  use_spooler "$spooler" Office
  program_half
done
echo "PASS: the letter where lp prints, on a private network"
