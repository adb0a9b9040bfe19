#!/usr/bin/env bash
# The letter file against planted files and against other runs:
#   - without --printer, without a spooler and without a PDF the letter goes to
#     a new letter.prn in the working directory, the line after the run saying
#     why it is plain text; in a world-writable sticky directory another user
#     (nobody) plants a link to a file only the user may read, a file of their
#     own open to all, or a pipe they read as letter.prn: the letter goes to
#     letter-2.prn and nothing reaches what was planted; a second letter takes
#     letter-2.prn, never appended to the first;
#   - two runs on one file (the printer fault probe, held half way): the
#     letters never interleave, and a run that fails after the other has
#     written (the file size limit) cuts back its own part only;
#   - a run that cannot get the lock within the bound: "Device Timeout" and
#     the reason on the line after the run.
#   file_faults_e2e.sh PROGRAM PRINTER_FAULT_PROBE
set -euo pipefail

program=${1:?usage: file_faults_e2e.sh PROGRAM PRINTER_FAULT_PROBE}
probe=${2:?usage: file_faults_e2e.sh PROGRAM PRINTER_FAULT_PROBE}
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/faults_lib.sh"
source "$here/letter_lib.sh"

tt_need_nobody  # the planter runs as nobody, the program as the user of the tests

# A world-writable sticky directory that nobody can reach, as /tmp is.
shared=$(test_tmpdir shared)
chmod 1777 "$shared"
background=()
cleanup() {
  test_end ${background[@]+"${background[@]}"}
  rm -rf "$shared"
}
test_on_exit cleanup

expect_report() {  # expect_report MESSAGE NOTE_START: the fatal report and the line after the run
  expect_fatal_report "$1"
  tt_wait_text "$2"
}

# --- the automatic letter.prn in a sticky directory --------------------------
# No spooler, and no font for a PDF (a fontconfig of no fonts): the letter is
# then plain text, in a new letter.prn, letter-2.prn ... Whatever another user
# (nobody) planted under the name is a taken name, never written.
printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$tt_dir/font-cache" >"$tt_dir/no-fonts.conf"
no_spooler=(env CUPS_SERVER=/nonexistent-talvo-spooler/cups.sock FONTCONFIG_FILE="$tt_dir/no-fonts.conf")
letter_dated_today
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$tt_dir/expected.prn"
planted=$shared/letter.prn
victim=$tt_dir/the-users-own
echo "the user's own" >"$victim"
chmod 600 "$victim"
cp "$victim" "$tt_dir/victim.before"
plain_text='it is plain text, since the font DejaVu Sans Mono is not installed (install fonts-dejavu-core)'
written_instead() {  # written_instead PATH: the line after a run without a spooler and without the font
  echo "cups: no spooler answers at /nonexistent-talvo-spooler/cups.sock; the letter was written to $1 instead; $plain_text"
}
expect_letter_in() {  # expect_letter_in FILE
  [[ $(tt_wait_exit) == 0 ]] || tt_fail "no letter in $1: status $(tt_wait_exit)"
  tt_wait_line "$(written_instead "$1")"
  cmp -s "$tt_dir/expected.prn" "$1" || tt_fail "$1 does not hold the letter"
}

# What nobody plants at PATH.
plant_link() { tt_as_nobody ln -s "$victim" "$1"; }
plant_file() { tt_as_nobody bash -c 'umask 0; : >"$0"' "$1"; }
plant_pipe() { tt_as_nobody mkfifo -m 666 "$1"; }
# planted | how
cases=(
  "a link to a file only the user may read|plant_link"
  "nobody's file open to all|plant_file"
  "a pipe its planter reads|plant_pipe"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what plant <<<"$entry"
  "$plant" "$planted"
  if [[ -p $planted ]]; then
    rm -f "$shared/got"* "$shared/stop"
    tt_as_nobody python3 "$(tt_reachable_copy "$here/pipe_reader.py")" "$planted" "$shared/got" "$shared/stop" &
    background+=($!)
    wait_for 10 test -f "$shared/got.ready" || tt_fail "the planted pipe's reader did not start"
  fi
  print_from "$shared" "${no_spooler[@]}" "$program"
  expect_letter_in "$shared/letter-2.prn"
  cmp -s "$tt_dir/victim.before" "$victim" || tt_fail "$what: the letter went through the planted link into $victim"
  if [[ -p $planted ]]; then
    touch "$shared/stop"
    wait_for 10 test -f "$shared/got" || tt_fail "the planted pipe's reader did not end"
    [[ ! -s $shared/got ]] || tt_fail "the planted pipe's reader received $(wc -c <"$shared/got") bytes of the letter"
  elif [[ -f $planted && ! -L $planted ]]; then
    [[ ! -s $planted ]] || tt_fail "$what: the letter went into it"
  fi
  tt_as_nobody rm -f "$planted" "$shared/got" "$shared/got.ready"
  rm -f "$shared/letter-2.prn" "$shared/stop"
  echo "ok: $what as letter.prn: the letter in letter-2.prn, nothing written into what was planted"
done

# The user's own letters: each one a new file, never appended to an earlier one.
print_from "$shared" "${no_spooler[@]}" "$program"
expect_letter_in "$planted"
print_from "$shared" "${no_spooler[@]}" "$program"
expect_letter_in "$shared/letter-2.prn"
cmp -s "$tt_dir/expected.prn" "$planted" || tt_fail "the first letter.prn was changed by the second run"
echo "ok: two letters without the font: letter.prn, then letter-2.prn, each whole: \"$(written_instead "$shared/letter-2.prn")\""

# --- two runs on one file -----------------------------------------------------
# The probe holds its letter after "Dear Sirs," until its go file exists.
start_probe() {  # start_probe NAME FILE [WRAPPER...]: NAME.out, NAME.go, NAME_pid
  local name=$1 file=$2
  shift 2
  rm -f "$tt_dir/$name".*
  "$@" "$probe" --printer "file:$file" "$tt_dir/$name.go" >"$tt_dir/$name.out" 2>&1 &
  printf -v "${name}_pid" %s $!
  background+=($!)
}
wait_paused() { wait_for 10 grep -qx paused "$tt_dir/$1.out" || tt_fail "$1 did not print half a letter: $(cat "$tt_dir/$1.out")"; }
wait_probe() {  # wait_probe NAME: waits for the probe's end; its status in probe_status
  local pid=${1}_pid
  test_wait_child "${!pid}" 30
  probe_status=$child_status
  ((probe_status != 124)) || tt_fail "$1 has not ended within 30 s"
}
probe_report() { tail -n 2 "$tt_dir/$1.out" | head -n 1; }
# The file is opened just before the lock is tried; a few of its retries later
# the run is surely waiting for the lock.
wait_at_lock() {  # wait_at_lock NAME FILE
  local pid=${1}_pid
  wait_for 10 holds_open "${!pid}" "$2" || tt_fail "$1 did not open $2: $(cat "$tt_dir/$1.out")"
  sleep 0.3
}

# The letter one run writes alone.
start_probe alone "$tt_dir/alone.prn"
wait_paused alone
touch "$tt_dir/alone.go"
wait_probe alone
((probe_status == 0)) || tt_fail "a run alone did not write its letter: $(cat "$tt_dir/alone.out")"
cat "$tt_dir/alone.prn" "$tt_dir/alone.prn" >"$tt_dir/two-letters"

# The second run starts while the first is held half way: it waits for the
# lock, then writes its whole letter after the first one's.
letters=$tt_dir/letters.prn
start_probe first "$letters"
wait_paused first
start_probe second "$letters"
wait_at_lock second "$letters"
grep -qx paused "$tt_dir/second.out" && tt_fail "the second run wrote its letter's start while the first was half way"
touch "$tt_dir/first.go"
wait_paused second
touch "$tt_dir/second.go"
wait_probe first
first_status=$probe_status
wait_probe second
((first_status == 0 && probe_status == 0)) ||
  tt_fail "two runs on one file: $(cat "$tt_dir/first.out") / $(cat "$tt_dir/second.out")"
cmp -s "$tt_dir/two-letters" "$letters" || tt_fail "two runs on one file mixed their letters"
echo "ok: two runs on one file: the second waits for the first, the letters one after the other, whole"

# The second run meets the file size limit (1,024 bytes) after the first run's
# whole letter: it cuts back its own part only.
rm -f "$letters"
start_probe first "$letters"
wait_paused first
# SIGXFSZ ignored, as the program ignores it: the write fails instead.
start_probe second "$letters" bash -c 'trap "" XFSZ; ulimit -f 1; exec "$@"' limited
wait_at_lock second "$letters"
touch "$tt_dir/first.go" "$tt_dir/second.go"
wait_probe first
((probe_status == 0)) || tt_fail "the first run failed: $(cat "$tt_dir/first.out")"
wait_probe second
[[ $probe_status == 1 && $(probe_report second) == "Out of Paper" ]] ||
  tt_fail "the run over the size limit: $(cat "$tt_dir/second.out")"
cmp -s "$tt_dir/alone.prn" "$letters" ||
  tt_fail "the run over the size limit left $(wc -c <"$letters") bytes, not the first run's whole letter"
echo "ok: a run over the size limit after another run's letter: Out of Paper, the other letter whole"

# --- a lock that another run keeps -------------------------------------------
echo "kept" >"$letters"
exec {held}>>"$letters"  # this script holds the lock, as another run would
flock -x "$held"
print_from "$tt_dir" env TALVO_PRINTER_TIMEOUT=2 "$program" --printer "file:$letters"
answered_at=$(now_ms)
expect_report "Device Timeout" "$letters: another run is writing this file"
waited_ms=$(($(now_ms) - answered_at))
((waited_ms >= 1900 && waited_ms <= $(promised_ms 2000))) || tt_fail "the lock was given up after $waited_ms ms, not after the bound of 2 s"
[[ $(<"$letters") == kept ]] || tt_fail "the run without the lock wrote into the file"
exec {held}>&-
echo "ok: a lock another run keeps: Device Timeout after $waited_ms ms, \"$letters: another run is writing this file\""

echo "PASS: letter file faults"
