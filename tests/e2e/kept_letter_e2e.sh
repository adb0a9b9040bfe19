#!/usr/bin/env bash
# A print that fails or is stopped keeps the typed letter, in tmux: the fatal
# report and the exit status as before, then the letter written to the next
# free letter.pdf, letter-2.pdf ... of the working directory (never through
# a name another user planted; a new letter.prn, letter-2.prn ... without the
# PDF library or the font, the line saying what to install; the home
# directory when the working directory cannot take it), read back, and the
# line after the run saying why the print failed and where the letter is.
# Without --printer a spooler set up here that fails is named too, with where
# the letter went instead.
#   kept_letter_e2e.sh PROGRAM
set -euo pipefail

program=$(realpath "${1:?usage: kept_letter_e2e.sh PROGRAM}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/faults_lib.sh"
source "$here/spooler_lib.sh"  # a private spooler with the queue Q and no default destination
shared=$(test_tmpdir shared)
test_on_exit 'tt_as_nobody rm -f "$shared/letter.pdf" "$shared/late" 2>/dev/null || true; rm -rf "$shared"'

test_need pdftotext
unset PAPERSIZE LC_PAPER
export PAPERCONF=$tt_dir/no-papersize
letter_dated_today
no_spooler=$tt_dir/no-spooler.sock

# The letter kept in FILE is the one typed: its text read back.
expect_letter_in() {  # expect_letter_in FILE
  local text line
  [[ $1 == *.pdf ]] || tt_fail "$1 is not a PDF"
  text=$(pdftotext -layout "$1" -) || tt_fail "$1 is no PDF that reads back"
  for line in "$LETTER_DATE" 'Dear Sirs,' '                    Jane Q. Public' '                    12 Orchard Lane' \
    '                    Springfield, IL 62701'; do
    grep -qxF -- "$line" <<<"$text" || tt_fail "$1: no line '$line' in the text read back:
$text"
  done
}
expect_kept() {  # expect_kept FAILURE FILE
  tt_wait_line "$1; the letter was kept in $2"
  expect_letter_in "$2"
}

# --- printer failures: the report and status as before, the letter kept ----
# A destination that can never work is refused at the start; these break while
# the form is open, or are merely off or full.
mkdir "$tt_dir/removed"
mkfifo "$tt_dir/off.fifo"  # a printer that is off: nobody reads
cases=(
  "Device Unavailable|file:$tt_dir/removed/x.txt|$tt_dir/removed/x.txt: no such directory $tt_dir/removed|rmdir $tt_dir/removed"
  "Device Unavailable|file:$tt_dir/folder|$tt_dir/folder: a directory, not a file|mkdir $tt_dir/folder"
  "Device Unavailable|pdf:$tt_dir/folder2|$tt_dir/folder2: a directory, not a file|mkdir $tt_dir/folder2"
  "Out of Paper|file:/dev/full|/dev/full: the disk is full|"
  "Device Unavailable|file:$tt_dir/off.fifo|$tt_dir/off.fifo: nothing is reading this pipe or device|"
  "Device Unavailable|cups|cups: no spooler answers at $no_spooler|"
)
number=0
for entry in "${cases[@]}"; do
  IFS='|' read -r report destination failure at_question <<<"$entry"
  number=$((number + 1))
  kept=$tt_work/letter$( ((number == 1)) || echo "-$number").pdf
  print_from "$tt_work" env CUPS_SERVER="$no_spooler" "$program" --printer "$destination"
  expect_fatal_report "$report"
  expect_kept "$failure" "$kept"
  echo "ok: --printer $destination: \"$report\", status 1, \"...; the letter was kept in $kept\""
done
at_question=
[[ $(ls -A "$tt_work" | sort) == "$(printf 'letter%s.pdf\n' '' -2 -3 -4 -5 -6 | sort)" ]] ||
  tt_fail "the working directory holds $(ls -A "$tt_work" | tr '\n' ' ')"

# --- the spooler's own refusals ----------------------------------------------
# A queue that goes away while the form is open.
lpadmin -p Gone -v "socket://127.0.0.1:$port" -E 2>/dev/null || fail "lpadmin could not add the queue Gone"
at_question='lpadmin -x Gone'
print_from "$tt_work" "$program" --printer cups:Gone
at_question=
expect_fatal_report "Device Unavailable"
wait_for 10 tt_has_line "cups:Gone: the spooler has no such queue; the letter was kept in $tt_work/letter-7.pdf" ||
  tt_fail "no line after the run for cups:Gone"
expect_letter_in "$tt_work/letter-7.pdf"
echo "ok: --printer cups:Gone, removed meanwhile: the letter kept in letter-7.pdf, the spooler's reason before it"

# Without --printer: a spooler without a default destination prints nowhere by
# default, and the letter goes to a new PDF without a word about it; one whose
# chosen default fails is named, with where the letter went instead.
mkdir "$tt_dir/auto"
print_from "$tt_dir/auto" "$program"
expect_status 0 "without --printer"
tt_wait_line "Letter written to $tt_dir/auto/letter.pdf"
expect_letter_in "$tt_dir/auto/letter.pdf"
print_from "$tt_dir/auto" env LPDEST=NOPE "$program"
expect_status 0 "without --printer, LPDEST=NOPE"
tt_wait_line "cups: the spooler has no queue NOPE, the default destination; the letter was written to $tt_dir/auto/letter-2.pdf instead"
expect_letter_in "$tt_dir/auto/letter-2.pdf"
echo "ok: without --printer: no default destination gives a plain PDF, a chosen one that fails is named"

# --- a stop during the print: Ctrl+C and SIGTERM --------------------------------
# A printer whose buffer is full and whose holder never reads: the program waits.
fifo=$tt_dir/printer.fifo
mkfifo "$fifo"
exec {holder}<>"$fifo"
dd if=/dev/zero of="/dev/fd/$holder" bs=4096 count=256 oflag=nonblock status=none 2>/dev/null || true
mkdir "$tt_dir/stops"
stop_print() {  # stop_print STATUS ACTION...
  local expected=$1
  shift
  print_from "$tt_dir/stops" "$program" --printer "file:$fifo"
  tt_wait_row 11 'Printing Letter'
  wait_for 10 holds_open "$(tt_command_pid)" "$fifo" || tt_fail "the program did not open $fifo"
  sleep 0.3  # in the wait now
  expect_stop 1000 "$expected" "$@"
}
stop_print 130 tt_keys C-c
tt_wait_text "STOP at address"
expect_kept "$fifo: stopped by Ctrl+C before the letter was finished" "$tt_dir/stops/letter.pdf"
echo "ok: Ctrl+C while the printer takes nothing: STOP, status 130 after $stop_ms ms, the letter kept in letter.pdf"
stop_print 143 terminate
expect_kept "$fifo: stopped by SIGTERM before the letter was finished" "$tt_dir/stops/letter-2.pdf"
echo "ok: SIGTERM while the printer takes nothing: status 143 after $stop_ms ms, the letter kept in letter-2.pdf"
quit() { kill -QUIT "$(program_pid)"; }
stop_print 131 quit
expect_kept "$fifo: stopped by SIGQUIT before the letter was finished" "$tt_dir/stops/letter-3.pdf"
echo "ok: SIGQUIT while the printer takes nothing: status 131 after $stop_ms ms, the letter kept in letter-3.pdf"
exec {holder}>&-

# --- a signal while the kept letter is written --------------------------------
# The shim makes the kept letter's sync (the run's first) slow: a signal then is
# held until the letter has its name and the line is written, and the run
# ends by it; a second one ends the run at once.
build_file_shim
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
mkdir "$tt_dir/held"
keep_slowly() {  # keep_slowly SLOW_MS: the print to /dev/full fails, the kept letter's sync takes SLOW_MS
  rm -f "$tt_dir/sync.mark"
  print_from "$tt_dir/held" env LD_PRELOAD="$shim" TALVO_SHIM_SLOW_SYNC_MS="$1" TALVO_SHIM_SYNC_MARK="$tt_dir/sync.mark" \
    "$program" --printer file:/dev/full
  wait_for 10 test -f "$tt_dir/sync.mark" || tt_fail "the kept letter's slowed sync did not begin"
}
# The sync takes 3 s: the run still waits in it 0.3 s after the signal, however busy the machine.
for signal in TERM QUIT; do
  keep_slowly 3000
  kill "-$signal" "$(program_pid)"
  sleep 0.3
  ! tt_exited || tt_fail "SIG$signal during the kept letter's sync ended the run before the letter was named"
  expect_stop 3000 $((128 + $(kill -l "$signal"))) true  # the run ends as the 3 s sync returns
  kept=$tt_dir/held/letter$([[ $signal == TERM ]] || echo -2).pdf
  expect_kept "/dev/full: the disk is full" "$kept"
  echo "ok: SIG$signal during the kept letter's sync: the letter named and read back from $kept, then status $((128 + $(kill -l "$signal")))"
done
keep_slowly 600000
kill -TERM "$(program_pid)"
sleep 0.3
expect_stop 1000 143 kill -TERM "$(program_pid)"
[[ ! -e $tt_dir/held/letter-3.pdf ]] || tt_fail "a letter was named although the second signal ended the run"
echo "ok: a second SIGTERM during the kept letter's sync ends the run after $stop_ms ms"

# Ctrl+C at the print question, before a line of the letter went out: nothing
# to keep, nothing said after the run.
mkdir "$tt_dir/unasked"
start_at_print_question_in "$tt_dir/unasked" "$program" --printer "file:$tt_dir/never.prn"
tt_keys C-c
expect_status 130 "Ctrl+C at the print question"
tt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
left=$(find "$tt_dir/unasked" -mindepth 1; [[ ! -e $tt_dir/never.prn ]] || echo "$tt_dir/never.prn"; find "$HOME" -name 'letter*')
[[ -z $left ]] || tt_fail "Ctrl+C at the print question left $left"
[[ -z $(tt_capture | sed -n '23,$p' | tr -d ' \n') ]] || tt_fail "a line after the run at the print question: $(tt_capture | sed -n '23,$p')"
echo "ok: Ctrl+C at the print question keeps no letter and says nothing after the run"

# --- names another user planted are never written --------------------------------
tt_need_nobody
chmod 1777 "$shared"
victim=$tt_dir/victim
echo "the user's own" >"$victim"
chmod 600 "$victim"
tt_as_nobody ln -s "$victim" "$shared/letter.pdf"
print_from "$shared" "$program" --printer file:/dev/full
expect_fatal_report "Out of Paper"
expect_kept "/dev/full: the disk is full" "$shared/letter-2.pdf"
[[ $(cat "$victim") == "the user's own" && $(stat -c %a "$victim") == 600 ]] ||
  tt_fail "the letter went through the planted link into $victim"
echo "ok: a link planted as letter.pdf in a shared directory: the letter kept in letter-2.pdf, the link's target untouched"

# The path is walked again at the print: a directory that nobody replaces with
# a link of theirs while the form is open is not followed either.
mkdir -m 700 "$tt_dir/secret"
mkdir "$shared/late"
at_question='rmdir "$shared/late" && tt_as_nobody ln -s "$tt_dir/secret" "$shared/late"'
print_from "$shared" "$program" --printer "pdf:$shared/late/out.pdf"
at_question=
expect_fatal_report "Device Unavailable"
expect_kept "$shared/late/out.pdf: $shared/late is a link of another user in a shared directory, which is not followed" \
  "$shared/letter-3.pdf"
[[ -z $(ls -A "$tt_dir/secret") ]] || tt_fail "the PDF went through the link planted meanwhile"
echo "ok: a directory link planted while the form is open: Device Unavailable, the letter kept in letter-3.pdf"

# --- the working directory cannot take it: home; neither: said so -------------
mkdir "$tt_dir/gone"
start_at_print_question_in "$tt_dir/gone" "$program" --printer file:/dev/full
rmdir "$tt_dir/gone"
tt_type y
tt_keys Enter
expect_fatal_report "Out of Paper"
expect_kept "/dev/full: the disk is full" "$HOME/letter.pdf"
echo "ok: a working directory deleted meanwhile: the letter kept in $HOME/letter.pdf"

mkdir "$tt_dir/gone"
# A home that cannot be made either (below a plain file): the font library makes
# its cache folder in a home that is missing.
: >"$tt_dir/not-a-folder"
start_at_print_question_in "$tt_dir/gone" env HOME="$tt_dir/not-a-folder/home" "$program" --printer file:/dev/full
rmdir "$tt_dir/gone"
tt_type y
tt_keys Enter
expect_fatal_report "Out of Paper"
tt_wait_line "/dev/full: the disk is full; the letter could not be kept either: letter.pdf: the working directory was deleted"
echo "ok: no place for the letter: the line after the run says it could not be kept, and why"

# --- without the PDF library or the font: letter.prn, letter-2.prn ... ---------
# A stand-in libcairo.so.2 without cairo's functions, and a fontconfig of no
# fonts: each letter is kept as plain text in a new file, and the line after
# the run says why and what to install.
printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$tt_dir/font-cache" >"$tt_dir/no-fonts.conf"
mkdir "$tt_dir/no-cairo"
echo 'int talvo_no_cairo_here;' | c++ -shared -fPIC -x c++ - -o "$tt_dir/no-cairo/libcairo.so.2" ||
  tt_fail "the stand-in libcairo.so.2 does not build"
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$tt_dir/expected.prn"
# missing | how | why the letter is plain text
cases=(
  "the font|FONTCONFIG_FILE=$tt_dir/no-fonts.conf|the font DejaVu Sans Mono is not installed (install fonts-dejavu-core)"
  "the PDF library|LD_LIBRARY_PATH=$tt_dir/no-cairo|the PDF library libcairo.so.2 cannot be loaded (install libcairo2)"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r missing setting why <<<"$entry"
  plain=$tt_dir/plain-${missing// /-}
  mkdir "$plain"
  for kept in letter.prn letter-2.prn; do
    print_from "$plain" env "$setting" "$program" --printer file:/dev/full
    expect_fatal_report "Out of Paper"
    tt_wait_line "/dev/full: the disk is full; the letter was kept in $plain/$kept; it is plain text, since $why"
    cmp -s "$tt_dir/expected.prn" "$plain/$kept" || tt_fail "without $missing: $kept does not hold the letter's bytes"
  done
  cmp -s "$tt_dir/expected.prn" "$plain/letter.prn" || tt_fail "without $missing: the second letter changed letter.prn"
  [[ $(ls -A "$plain" | tr '\n' ' ') == "letter-2.prn letter.prn " ]] || tt_fail "without $missing: $(ls -A "$plain")"
  # Without --printer (no spooler has a default here) the letter says the same.
  print_from "$plain" env "$setting" "$program"
  expect_status 0 "without --printer and without $missing"
  tt_wait_line "Letter written to $plain/letter-3.prn; it is plain text, since $why"
  echo "ok: without $missing: letter.prn, letter-2.prn, then letter-3.prn without --printer, each \"...; it is plain text, since $why\""
done

echo "PASS: kept letters"
