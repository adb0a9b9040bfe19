#!/usr/bin/env bash
# A destination that can never work ends the run before the first screen, in
# tmux: one line naming the destination and the reason, status 2, nothing else
# on the screen and the terminal as it was. Those are a queue, an instance or a
# default the private spooler says it does not have, a name no queue can have,
# and a file or PDF in a directory that is missing, not a directory or not
# writable, or at a directory. A spooler that is not there or does not
# answer, a stopped queue and a device not plugged in are no refusal: the
# form comes, as it does without --printer.
#   start_refusals_e2e.sh PROGRAM
set -euo pipefail

program=${1:?usage: start_refusals_e2e.sh PROGRAM}
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/faults_lib.sh"
source "$here/spooler_lib.sh"

# The pane holds the one line (joined where it wraps) and nothing more.
expect_refusal() {  # expect_refusal LINE COMMAND...
  local line=$1 shown
  shift
  tt_start "$@"
  expect_status 2 "$line"
  shown=$(tt_capture -J | sed '/^$/d')
  [[ $shown == "talvorenquismeric: $line" ]] || tt_fail "the screen is not the one line \"talvorenquismeric: $line\""
  expect_terminal_back
  echo "ok: refused before the form: $line"
}
# The form's first screen comes; Ctrl+C ends the run.
expect_form() {  # expect_form WHAT COMMAND...
  local what=$1 start
  shift
  start=$(now_ms)
  tt_start "$@"
  tt_wait_row 23 'when ready'
  started_ms=$(($(now_ms) - start))
  tt_keys C-c
  expect_status 130 "$what"
  echo "ok: no refusal: $what (the first screen after $started_ms ms)"
}

mkdir -p "$dir/files/sub"
echo 'earlier letters' >"$dir/files/plain"
files=$dir/files

expect_refusal "cups:NOPE: the spooler has no such queue" "$program" --printer cups:NOPE
expect_refusal "cups: the spooler has no default destination" "$program" --printer cups
expect_refusal "cups: the spooler has no queue NOPE, the default destination" env LPDEST=NOPE "$program" --printer cups
expect_refusal "cups:Q/nosuch: the queue Q has no instance nosuch" "$program" --printer cups:Q/nosuch
expect_refusal 'cups:../Q: "../Q" is not a valid queue name (at most 127 bytes, without blanks, "/", "#" or "..")' \
  "$program" --printer cups:../Q
expect_refusal "$files/missing/x.prn: no such directory $files/missing" "$program" --printer "file:$files/missing/x.prn"
expect_refusal "$files/plain/x.prn: $files/plain is not a directory" "$program" --printer "file:$files/plain/x.prn"
expect_refusal "$files/sub: a directory, not a file" "$program" --printer "file:$files/sub"
expect_refusal "$files/sub/: a directory, not a file" "$program" --printer "pdf:$files/sub/"
expect_refusal "$files/missing/x.pdf: no such directory $files/missing" "$program" --printer "pdf:$files/missing/x.pdf"

# A directory another user may not write in: nobody tries it (no terminal
# needed, the refusal comes before the terminal is looked at).
tt_need_nobody
# The program's own output and standard error, not sudo's (which may warn of the host name).
as_nobody_program() { tt_as_nobody sh -c 'exec "$0" "$@" 2>&1 </dev/null' "$@" 2>/dev/null; }
copy=$(tt_reachable_copy "$program")
chmod 755 "$dir" "$files"
status=0
line=$(cd / && as_nobody_program "$copy" --printer "pdf:$files/letter.pdf") || status=$?
[[ $status == 2 && $line == "talvorenquismeric: $files/letter.pdf: no permission to write in the directory $files" ]] ||
  fail "a PDF in a directory nobody may write in: status $status, \"$line\""
status=0
line=$(cd / && as_nobody_program "$copy" --printer "file:$files/plain") || status=$?
[[ $status == 2 && $line == "talvorenquismeric: needs an interactive terminal" ]] ||
  fail "appending to a file there needs no room in the directory: status $status, \"$line\""
echo "ok: refused before the form: a PDF in a directory nobody may write in"

# A link to a directory that nobody plants in a sticky directory open to all is
# refused by name, as the print would refuse it, whatever the machine's protections.
mkdir -m 1777 "$dir/shared"
mkdir -m 700 "$dir/secret"
tt_as_nobody ln -s "$dir/secret" "$dir/shared/sub"
for destination in "pdf:$dir/shared/sub/out.pdf" "file:$dir/shared/sub/out.txt"; do
  expect_refusal "${destination#*:}: $dir/shared/sub is a link of another user in a shared directory, which is not followed" \
    "$program" --printer "$destination"
done
[[ -z $(ls -A "$dir/secret") ]] || fail "something was made in $dir/secret"
tt_as_nobody rm -f "$dir/shared/sub"

# No refusal on a passing fault, nor without the spooler's clear word.
expect_form "no spooler at all" env CUPS_SERVER="$dir/no-spooler.sock" "$program" --printer cups:Q
start_silent_spooler "$dir/silent.sock"
expect_form "a spooler that never answers" env CUPS_SERVER="$dir/silent.sock" "$program" --printer cups:NOPE
((started_ms >= 2000 && started_ms <= $(promised_ms 2000))) ||
  fail "a spooler that never answers: the first screen came after $started_ms ms, not after the look's 2 s"
cupsdisable Q
expect_form "a stopped queue" "$program" --printer cups:Q
cupsenable Q
expect_form "a printer device not plugged in" "$program" --printer file:/dev/usb/talvo-no-such-lp0
expect_form "a new PDF" "$program" --printer "pdf:$files/new.pdf"
expect_form "no --printer" env CUPS_SERVER="$dir/no-spooler.sock" "$program"

echo "PASS: destinations that can never work refused before the form"
