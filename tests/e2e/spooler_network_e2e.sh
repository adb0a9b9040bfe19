#!/usr/bin/env bash
# The letter where `lp` prints, on a small private network (network_lib.sh): a
# driverless queue, a printer found by DNS-SD and never added (named, as the
# lpoptions default, and with its temporary queue removed between the look at
# the start and the print), a spooler that wants encryption, a queue that checks
# who prints (the peer's credentials on the local socket, a password over TCP),
# a secure connection that cannot be made, and a printer found on the network
# asked for through a spooler elsewhere, which cannot make its queue.
#
# First `lp` prints the letter's text in each case: one page at the printer,
# its text read back, or its own refusal. Then the program prints the same
# letter in tmux, as a user does: "Letter sent to NAME (job N)" after the run
# and one page at the printer holding the same text as lp's; where it cannot
# print, "Device Unavailable", the reason after the run and the letter kept;
# where it can never print, the one line before the form and status 2.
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

tt_on_failure=spooler_show_log  # a failure names the case (tt_context), shows the spooler's log and the screen

start_net_printer NetEve 8501  # found on the network, never added
start_net_printer Office 8502  # behind the queues
printers=(NetEve Office)

# The letter's text as the program hands it to the spooler (UTF-8, CR LF, no
# form feeds), and as it reads back from the page.
letter_dated_today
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
#   owner              whom the spooler names as the job's owner, where it matters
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
  spooler= user=root owner= lp_destination= program_printer= printer= lp_prompt= lp_refusal= program_line=
  before=: between=: refused_at_start=
}

# The two kinds of case: lp -d QUEUE and --printer cups:QUEUE each print a page
# at PRINTER; or each is refused, lp saying LP_SAYS, the program giving REASON.
prints_on() {  # prints_on SPOOLER QUEUE PRINTER
  spooler=$1 lp_destination=$2 program_printer=cups:$2 printer=$3
  program_line="Letter sent to $2 \\(job [0-9]+\\)"
}
refused_on() {  # refused_on SPOOLER QUEUE LP_SAYS REASON
  spooler=$1 lp_destination=$2 program_printer=cups:$2 printer=- lp_refusal=$3 program_line=$4
}

driverless_queue() { prints_on driverless Eve Office; }
found_printer() { prints_on discovery NetEve NetEve; before='never_added NetEve'; }
found_printer_as_default() {
  prints_on discovery NetEve NetEve
  lp_destination= program_printer=cups before='never_added NetEve; default_destination NetEve'
  lp_refusal='lp: Error - ~/.cups/lpoptions file names default destination that does not exist.'
}
found_printer_queue_removed() {
  prints_on discovery NetEve NetEve
  before='make_temporary_queue NetEve' between='remove_temporary_queue NetEve'
}
encryption_required() { prints_on encrypted Secure Office; }
peer_credentials_root() { prints_on peer_credentials Checked Office; owner=root; }
peer_credentials_nobody() { prints_on peer_credentials Checked Office; user=nobody owner=nobody; }
password_over_tcp() {
  refused_on password Checked 'lp: Unauthorized' 'cups:Checked: the spooler asks for a password, which lp can ask for'
  lp_prompt="Password for root on $net_client_addr?"
}
# Only the spooler of this machine makes a found printer's queue: asked
# through one elsewhere, the destination can never work.
found_printer_through_a_spooler_elsewhere() {
  refused_on encrypted NetEve 'lp: No such file or directory' \
    "cups:NetEve: the printer was found on the network, and only the spooler of this machine can print to it, not the one at $net_client_addr"
  refused_at_start=1
}
no_secure_connection() {
  refused_on tls_broken Secure 'lp: Error - The printer or class does not exist.' \
    'cups:Secure: no secure connection to the spooler could be made'
}
cases=(driverless_queue found_printer found_printer_as_default found_printer_queue_removed
  encryption_required peer_credentials_root peer_credentials_nobody password_over_tcp no_secure_connection
  found_printer_through_a_spooler_elsewhere)
if (($# > 1)); then cases=("${@:2}"); fi

# What runs a command as $user (nothing for root: runuser would set HOME to root's).
as_user() {
  run_as=()
  [[ $user == root ]] || run_as=(runuser -u "$user" --)
}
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
    (($(printer_document_count "$name") == documents_before[$name])) || tt_fail "$name received a document"
  done
  (($(spooler_job_count) == jobs_before)) || tt_fail "the spooler holds a new job: $(CUPS_SERVER=$spooler_socket lpstat -W all -o)"
}
# One new document at $printer, one page, the letter's text; sets page_ms (from
# START_MS to the document's arrival), received_text, received_size and
# newest_job (the spooler's line of its newest job).
one_page_printed() {  # one_page_printed START_MS
  wait_for 30 documents_reach "$printer" $((documents_before[$printer] + 1)) || tt_fail "$printer received no document"
  page_ms=$(($(now_ms) - $1))
  wait_for 30 no_job_pending || tt_fail "the job did not complete: $(lpstat -W not-completed -o 2>&1)"
  (($(printer_document_count "$printer") == documents_before[$printer] + 1)) || tt_fail "$printer received more than one document"
  local document pages
  document=$(printer_documents "$printer" | tail -n 1)
  pages=$(pdf_pages "$document")
  [[ $pages == 1 ]] || tt_fail "$printer received $pages pages, not one"
  newest_job=$(CUPS_SERVER=$spooler_socket lpstat -W all -o | sort -t- -k2n | tail -n 1)
  if [[ -n $owner && $(awk '{print $2}' <<<"$newest_job") != "$owner" ]]; then
    tt_fail "the newest job is not $owner's: $newest_job"
  fi
  received_size=$(pdf_page_size "$document")
  received_text=$(pdf_letter_text "$document") || tt_fail "the document at $printer does not read back"
  expect_letter_text "the page at $printer" "$received_text"
}
expect_letter_text() {  # expect_letter_text WHAT TEXT
  [[ $2 == "$expected_text" ]] || tt_fail "$1 holds another text:$(diff <(echo "$expected_text") <(echo "$2") | head -n 20)"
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
    tt_start "${run_as[@]}" lp "${destination[@]}" "$letter"
    tt_wait_text "$lp_prompt"
    lp_times[$case]="$(($(now_ms) - start)) ms to ask"
    tt_keys Enter
    status=$(tt_wait_exit)
    said=$(tt_capture | grep . | tail -n 1)
    tt_kill_server  # its screen is no part of what may fail next
  else
    said=$("${run_as[@]}" setsid -w lp "${destination[@]}" "$letter" 2>&1 </dev/null) || status=$?
    lp_times[$case]="$(($(now_ms) - start)) ms"
  fi
  if [[ -z $lp_refusal ]]; then
    [[ $status == 0 && $said =~ ^request\ id\ is\  ]] || tt_fail "lp: status $status, \"$said\""
    one_page_printed "$start"
    lp_pages[$case]="$received_size|$received_text"
    lp_times[$case]+=", the page at $printer after $page_ms ms"
  else
    [[ $status == 1 && $said == "$lp_refusal" ]] || tt_fail "lp: status $status, \"$said\", not 1, \"$lp_refusal\""
    nothing_printed
  fi
  echo "ok: $case: lp${lp_destination:+ -d $lp_destination}${lp_prompt:+ asks \"$lp_prompt\",} \"$said\" (${lp_times[$case]})"
}

# --- the program's half ---
regex_quote() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1"; }

# A destination that can never work: one line before the form, status 2, nothing printed.
program_refused_at_start() {
  local start status=0 said expected="talvorenquismeric: $program_line"
  count_documents
  start=$(now_ms)
  said=$("${run_as[@]}" "$program_copy" --printer "$program_printer" 2>&1 </dev/null) || status=$?
  [[ $status == 2 && $said =~ ^$expected$ ]] || tt_fail "status $status, \"$said\", not 2, /$expected/"
  nothing_printed
  echo "ok: $case: --printer $program_printer: refused before the form, \"$said\"" \
    "($(($(now_ms) - start)) ms; lp: ${lp_times[$case]})"
}

program_half() {
  if [[ -n $refused_at_start ]]; then
    program_refused_at_start
    return
  fi
  eval "$before"
  local dir=$tt_dir/$case start status
  mkdir -m 777 "$dir"
  echo "-- $case: the program as $user, --printer $program_printer"
  start_at_print_question_in "$dir" "${run_as[@]}" "$program_copy" --printer "$program_printer"
  count_documents
  eval "$between"
  start=$(now_ms)
  tt_type y
  tt_keys Enter
  # The print's deadline is 10 s: the run has ended well before 20 s.
  wait_for 20 tt_exited || tt_fail "the program has not ended 20 s after the print answer"
  if [[ $printer != - ]]; then
    status=$(<"$tt_dir/status")
    [[ $status == 0 ]] || tt_fail "the print ended with status $status"
    expect_line_after "the print" "^$program_line\$"
    local ended=$(($(now_ms) - start)) note
    one_page_printed "$start"
    note=$(tt_line_matching "^$program_line\$")
    # "Letter sent to QUEUE[/INSTANCE] (job N)" names the job QUEUE-N.
    [[ ${newest_job%% *} == $(sed -E 's|^Letter sent to ([^/ ]+)(/[^ ]*)? \(job ([0-9]+)\)$|\1-\3|' <<<"$note") ]] ||
      tt_fail "\"$note\" names another job than the spooler's newest: $newest_job"
    [[ -z ${lp_pages[$case]:-} || "$received_size|$received_text" == "${lp_pages[$case]}" ]] ||
      tt_fail "the page is not lp's: $received_size, lp's ${lp_pages[$case]%%|*}"
    echo "ok: $case: --printer $program_printer: \"$note\"" \
      "(ended $ended ms after the print answer, the page at $printer after $page_ms ms; lp: ${lp_times[$case]})"
  else
    tt_contains "Device Unavailable at address" || tt_fail "the run ended without \"Device Unavailable\""
    expect_fatal_report "Device Unavailable"
    local line="^$program_line; the letter was kept in $(regex_quote "$dir")/letter\\.pdf\$"
    expect_line_after "Device Unavailable" "$line"
    local kept
    kept=$(pdf_letter_text "$dir/letter.pdf") || tt_fail "the kept letter does not read back"
    expect_letter_text "the kept letter" "$kept"
    nothing_printed
    echo "ok: $case: --printer $program_printer: Device Unavailable, the letter kept" \
      "($(($(now_ms) - start)) ms after the print answer; lp: ${lp_times[$case]})"
  fi
}

for half in lp_half program_half; do
  for case in "${cases[@]}"; do
    case_defaults
    "$case"
    net_context=$case tt_context=$case
    as_user
    use_spooler "$spooler" Office
    "$half"
  done
done
echo "PASS: the letter where lp prints, on a private network"
