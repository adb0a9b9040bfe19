#!/usr/bin/env bash
# The letter as a PDF, read back with poppler's tools: one page on the
# system's paper, the name and address as text with their accents, a file
# replaced whole or not at all, and without --printer (no spooler) the next
# free letter.pdf, letter-2.pdf, ... that nothing planted is ever written.
#   pdf_e2e.sh PROGRAM PRINT_PROBE
set -euo pipefail

program=$(realpath "${1:?usage: pdf_e2e.sh PROGRAM PRINT_PROBE}")
probe=$(realpath "${2:?usage: pdf_e2e.sh PROGRAM PRINT_PROBE}")
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/faults_lib.sh"  # print_from

test_need pdfinfo pdftotext localedef

# The paper comes from these alone; no spooler answers.
unset PAPERSIZE LC_PAPER
export PAPERCONF=$tt_dir/no-papersize CUPS_SERVER=$tt_dir/no-spooler.sock
name=$'Jos\x82 M\x81ller'  # José Müller in code page 437
print() {  # DESTINATION: prints the letter with José Müller's address
  "$probe" --printer "$1" "$name" $'R\x81ckertstra\xe1e 7' 'Apt 4' $'8001 Z\x81rich'
}

# Without --printer the line after the run says why the spooler was not used.
instead() { echo "cups: no spooler answers at $CUPS_SERVER; the letter was written to $1 instead"; }

pdf_field() { pdfinfo "$1" | sed -n "s/^$2: *//p"; }
expect_pdf() {  # FILE PAGE_SIZE
  local pages size
  pages=$(pdf_field "$1" Pages) size=$(pdf_field "$1" 'Page size')
  [[ $pages == 1 ]] || tt_fail "$1: $pages pages, not 1"
  [[ $size == "$2" ]] || tt_fail "$1: page size '$size', not '$2'"
}

# --- pdf:PATH: one page of real text on A4 ---
note=$(print "pdf:$tt_dir/letter.pdf") || tt_fail "pdf: the probe reported '$note'"
[[ $note == "Letter written to $tt_dir/letter.pdf" ]] || tt_fail "pdf: delivery note '$note'"
expect_pdf "$tt_dir/letter.pdf" '595 x 842 pts (A4)'
text=$(pdftotext -layout "$tt_dir/letter.pdf" -)
for line in 'December 25, 1999' 'Dear Sirs,' '                    José Müller' \
  '                    Rückertstraße 7' '                    Apt 4' '                    8001 Zürich' \
  'Feedback comments (handwritten ok):'; do
  grep -qxF -- "$line" <<<"$text" || tt_fail "pdf: no line '$line' in the text read back:
$text"
done
echo "ok: pdf:PATH is one A4 page whose text reads back with its accents and columns"

# --- the paper: PAPERSIZE, then the papersize file ---
PAPERSIZE=letter print "pdf:$tt_dir/letter.pdf" >/dev/null || tt_fail "PAPERSIZE=letter: the print failed"
expect_pdf "$tt_dir/letter.pdf" '612 x 792 pts (letter)'
printf '# this system\na5\n' >"$tt_dir/papersize"
PAPERCONF=$tt_dir/papersize print "pdf:$tt_dir/letter.pdf" >/dev/null || tt_fail "papersize a5: the print failed"
expect_pdf "$tt_dir/letter.pdf" '420 x 595 pts (A5)'
PAPERSIZE=legal PAPERCONF=$tt_dir/papersize print "pdf:$tt_dir/letter.pdf" >/dev/null ||
  tt_fail "PAPERSIZE=legal: the print failed"
expect_pdf "$tt_dir/letter.pdf" '612 x 1008 pts'
# The locale's paper, from a US locale of the test's own (LOCPATH). glibc keeps
# the list of locale directories it makes from LOCPATH: no leak check there.
mkdir "$tt_dir/locales"
localedef -i en_US -f UTF-8 "$tt_dir/locales/en_US.UTF-8" 2>/dev/null ||
  [[ -f $tt_dir/locales/en_US.UTF-8/LC_PAPER ]] || tt_fail "localedef could not make en_US.UTF-8 (the locales package)"
LC_ALL= LOCPATH=$tt_dir/locales LC_PAPER=en_US.UTF-8 ASAN_OPTIONS=detect_leaks=0 print "pdf:$tt_dir/letter.pdf" >/dev/null ||
  tt_fail "LC_PAPER=en_US.UTF-8: the print failed"
expect_pdf "$tt_dir/letter.pdf" '612 x 792 pts (letter)'
LC_ALL= LOCPATH=$tt_dir/locales LC_PAPER=en_US.UTF-8 ASAN_OPTIONS=detect_leaks=0 PAPERCONF=$tt_dir/papersize \
  print "pdf:$tt_dir/letter.pdf" >/dev/null || tt_fail "LC_PAPER with a papersize file: the print failed"
expect_pdf "$tt_dir/letter.pdf" '420 x 595 pts (A5)'
echo "ok: the page size follows PAPERSIZE, then the papersize file, then LC_PAPER, A4 where none says"

# --- a link is followed; its target is replaced, the link stays ---
mkdir "$tt_dir/real"
ln -s real/target.pdf "$tt_dir/link.pdf"
note=$(cd "$tt_dir" && print pdf:link.pdf) || tt_fail "link: the probe reported '$note'"
[[ $note == "Letter written to $tt_dir/real/target.pdf" ]] || tt_fail "link: delivery note '$note'"
[[ -L $tt_dir/link.pdf ]] || tt_fail "link: the link itself was replaced"
expect_pdf "$tt_dir/real/target.pdf" '595 x 842 pts (A4)'
echo "ok: a relative pdf:PATH through a link names the real absolute path"

# --- a write that fails leaves the old file as it was, and nothing beside it ---
echo 'the old letter' >"$tt_dir/real/target.pdf"
status=0
report=$(trap '' XFSZ; ulimit -f 4; print pdf:"$tt_dir/link.pdf" 2>"$tt_dir/reason") || status=$?
[[ $status == 1 && $report == 'Out of Paper' ]] || tt_fail "file size limit: '$report' with status $status"
[[ $(cat "$tt_dir/real/target.pdf") == 'the old letter' ]] || tt_fail "file size limit: the old file was changed"
[[ $(ls -A "$tt_dir/real") == target.pdf ]] || tt_fail "file size limit: left $(ls -A "$tt_dir/real")"
grep -qxF "$tt_dir/real/target.pdf: the file size limit is reached" "$tt_dir/reason" ||
  tt_fail "file size limit: the reason was '$(cat "$tt_dir/reason")'"
echo "ok: a write cut short by the file size limit leaves the old file whole ($(cat "$tt_dir/reason"))"

# Root writes anywhere: the read-only directory is tried as nobody, with a copy
# of the probe that nobody can reach. A file there that nobody may write but
# whose owner nobody cannot keep is written in place; a new one cannot be made,
# and the reason names the directory.
tt_need_nobody
ro=$tt_dir/read-only
mkdir "$ro" && echo 'the old letter' >"$ro/letter.pdf" && chmod 755 "$ro" "$tt_dir" && chmod 666 "$ro/letter.pdf"
inode=$(stat -c %i "$ro/letter.pdf")
probe_for_nobody=$(tt_reachable_copy "$probe")
as_nobody_print() {  # DESTINATION
  tt_as_nobody env PAPERCONF="$PAPERCONF" CUPS_SERVER="$CUPS_SERVER" \
    "$probe_for_nobody" --printer "$1" "$name" a b c 2>"$tt_dir/reason"
}
note=$(as_nobody_print "pdf:$ro/letter.pdf") || tt_fail "in place: the probe reported '$note' ($(cat "$tt_dir/reason"))"
[[ $note == "Letter written to $ro/letter.pdf" ]] || tt_fail "in place: delivery note '$note'"
[[ $(stat -c '%i %a %U' "$ro/letter.pdf") == "$inode 666 $(id -un)" ]] ||
  tt_fail "in place: the file is now $(stat -c '%i %a %U' "$ro/letter.pdf"), not $inode 666 $(id -un)"
expect_pdf "$ro/letter.pdf" '595 x 842 pts (A4)'
[[ $(ls -A "$ro") == letter.pdf ]] || tt_fail "in place: left $(ls -A "$ro")"
echo "ok: a file of another user's that nobody may write is written in place: the same inode, mode and owner"
status=0
report=$(as_nobody_print "pdf:$ro/new.pdf") || status=$?
[[ $status == 1 && $report == 'Device Unavailable' ]] || tt_fail "read-only directory: '$report' with status $status"
[[ $(ls -A "$ro") == letter.pdf ]] || tt_fail "read-only directory: a file was left: $(ls -A "$ro")"
grep -qxF "$ro/new.pdf: no permission to write in the directory $ro" "$tt_dir/reason" ||
  tt_fail "read-only directory: the reason was '$(cat "$tt_dir/reason")'"
echo "ok: a directory the user cannot write is Device Unavailable ($(cat "$tt_dir/reason"))"

# --- without --printer: the next free name, nothing planted written ---
auto=$tt_dir/auto
mkdir "$auto"
echo 'an earlier letter' >"$auto/letter.pdf"
echo 'not to be touched' >"$tt_dir/victim"
ln -s "$tt_dir/victim" "$auto/letter-2.pdf"
ln -s "$tt_dir/victim-made" "$auto/letter-3.pdf"
for expected in letter-4.pdf letter-5.pdf; do
  note=$(cd "$auto" && print automatic) || tt_fail "automatic: the probe reported '$note'"
  [[ $note == "$(instead "$auto/$expected")" ]] || tt_fail "automatic: delivery note '$note', not $expected"
  expect_pdf "$auto/$expected" '595 x 842 pts (A4)'
done
[[ $(cat "$auto/letter.pdf") == 'an earlier letter' ]] || tt_fail "automatic: the earlier letter was overwritten"
[[ $(cat "$tt_dir/victim") == 'not to be touched' ]] || tt_fail "automatic: a planted link was written through"
[[ ! -e $tt_dir/victim-made ]] || tt_fail "automatic: a dangling planted link was followed"
[[ ! -e $auto/letter.prn ]] || tt_fail "automatic: letter.prn was written"
echo "ok: without a spooler the letter takes the next free name; an earlier letter and planted links are untouched"

# --- no font: pdf:PATH is unavailable with the reason, the default falls back to letter.prn ---
printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$tt_dir/font-cache" >"$tt_dir/no-fonts.conf"
export FONTCONFIG_FILE=$tt_dir/no-fonts.conf
echo 'the old letter' >"$tt_dir/kept.pdf"
status=0
report=$(print "pdf:$tt_dir/kept.pdf" 2>"$tt_dir/reason") || status=$?
[[ $status == 1 && $report == 'Device Unavailable' ]] || tt_fail "no font: '$report' with status $status"
no_font='the font DejaVu Sans Mono is not installed (install fonts-dejavu-core)'
grep -qxF "$tt_dir/kept.pdf: $no_font" "$tt_dir/reason" ||
  tt_fail "no font: the reason was '$(cat "$tt_dir/reason")'"
[[ $(cat "$tt_dir/kept.pdf") == 'the old letter' ]] || tt_fail "no font: the old file was changed"
plain=$tt_dir/plain
mkdir "$plain"
note=$(cd "$plain" && print automatic) || tt_fail "no font, automatic: the probe reported '$note'"
[[ $note == "$(instead "$plain/letter.prn"); it is plain text, since $no_font" && -s $plain/letter.prn && ! -e $plain/letter.pdf ]] ||
  tt_fail "no font, automatic: '$note'; the directory holds $(ls -A "$plain")"
unset FONTCONFIG_FILE
echo "ok: without the font pdf:PATH is Device Unavailable ($(cat "$tt_dir/reason")) and the default is letter.prn"

# --- the program itself: the line after the run names the file ---
fresh=$tt_dir/fresh
mkdir "$fresh"
print_from "$fresh" "$program"
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the run without --printer did not end with status 0"
tt_wait_line "$(instead "$fresh/letter.pdf")"
expect_pdf "$fresh/letter.pdf" '595 x 842 pts (A4)'
pdftotext "$fresh/letter.pdf" - | grep -qx 'Jane Q. Public' || tt_fail "the program's PDF lacks the name"
echo "ok: the program without --printer and without a spooler wrote $fresh/letter.pdf and said so"
