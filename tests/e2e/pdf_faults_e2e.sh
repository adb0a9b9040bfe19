#!/usr/bin/env bash
# The PDF and the letter file under attack:
#   - links that another user (nobody) plants in a sticky directory open to all
#     are not followed, by pdf: or file:, whether or not the machine protects
#     its links; the user's own there, the directory owner's, and any in a
#     directory that is not shared are followed, and the target is replaced;
#   - a replaced PDF keeps its mode, group and (as root) owner, and a file with
#     a second link, or one whose owner cannot be kept, is written in place;
#   - a signal during the sync (slowed by a shim) ends the run by that signal,
#     the old file untouched, the letter kept; a second signal ends a run that
#     a call holds for good at once; kill -9 there leaves nothing;
#   - a PDF library that drops its output, cuts it short, gives no surface or
#     crashes (a stand-in libcairo.so.2) is Device Fault or a crash, and
#     nothing half-made is left under a name;
#   - the reasons say what is true: a pipe behind /dev/stdout, a working
#     directory deeper than PATH_MAX (the letter is saved there), and a file
#     system without unnamed files still gets a whole letter.
#   pdf_faults_e2e.sh PROGRAM PRINT_PROBE
set -euo pipefail

program=$(realpath "${1:?usage: pdf_faults_e2e.sh PROGRAM PRINT_PROBE}")
probe=$(realpath "${2:?usage: pdf_faults_e2e.sh PROGRAM PRINT_PROBE}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/faults_lib.sh"
source "$here/letter_lib.sh"

test_need pdfinfo pdftotext c++
tt_need_nobody
shared=$(test_tmpdir shared)
cleanup() {
  tt_as_nobody rm -rf "$shared/nobodys" "$shared/open" 2>/dev/null || true
  rm -rf "$shared"
}
test_on_exit cleanup
chmod 1777 "$shared"

unset PAPERSIZE LC_PAPER
export PAPERCONF=$tt_dir/no-papersize CUPS_SERVER=$tt_dir/no-spooler.sock
# The shims go into the sanitizer build with LD_PRELOAD; the crash is the program's to report.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:handle_segv=0
letter_dated_today

build_file_shim
mkdir "$tt_dir/fake"
c++ -shared -fPIC -O1 -o "$tt_dir/fake/libcairo.so.2" "$here/fake_cairo.cpp" || tt_fail "the stand-in cairo does not build"

print() {  # print DESTINATION: the probe's letter; its report on stdout, the line after the run on stderr
  "$probe" --printer "$1" 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ' '
}
expect_refused() {  # expect_refused DESTINATION REPORT REASON [WRAPPER...]
  local destination=$1 report=$2 reason=$3 status=0 got
  shift 3
  got=$("$@" print "$destination" 2>"$tt_dir/reason") || status=$?
  [[ $status == 1 && $got == "$report" ]] || tt_fail "$destination: '$got' with status $status, not '$report'"
  [[ $(cat "$tt_dir/reason") == "$reason" ]] || tt_fail "$destination: the reason was '$(cat "$tt_dir/reason")', not '$reason'"
}
is_pdf() { [[ $(pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p') == 1 ]]; }
with() { "$@"; }  # no wrapper

# --- links in a sticky directory open to all -----------------------------------
victim=$tt_dir/victim
echo "the user's own" >"$victim"
chmod 600 "$victim"
cp -p "$victim" "$tt_dir/victim.before"
tt_as_nobody ln -s "$victim" "$shared/out.pdf"
for kind in pdf file; do
  expect_refused "$kind:$shared/out.pdf" "Device Unavailable" \
    "$shared/out.pdf: a link of another user in a shared directory, which is not followed" with
  cmp -s "$tt_dir/victim.before" "$victim" && [[ $(stat -c %a "$victim") == 600 ]] ||
    tt_fail "$kind: through nobody's link: the target is now $(stat -c %a "$victim"), '$(head -c 40 "$victim")'"
done
echo "ok: pdf: and file: through a link nobody planted in a sticky directory: Device Unavailable, the target untouched"

# Every part of the path and what stands at its end go by the same rules: a
# directory link nobody planted, hard links of a private file (made by the user:
# the kernel forbids nobody to link another's file here), and nobody's pipe,
# read by nobody. The machine's own protections do not matter.
secret=$tt_dir/secret
mkdir -m 700 "$secret"
private=$tt_dir/private
echo "the user's own, mode 600" >"$private"
chmod 600 "$private"
cp -p "$private" "$tt_dir/private.before"
tt_as_nobody ln -s "$secret" "$shared/sub"
ln "$private" "$shared/linked.pdf"
ln "$private" "$shared/linked.txt"
tt_as_nobody mkfifo -m 622 "$shared/pipe.txt"
tt_as_nobody bash -c 'umask 0; echo "nobody'\''s own" >"$0"' "$shared/theirs.txt"
tt_as_nobody python3 "$(tt_reachable_copy "$here/pipe_reader.py")" "$shared/pipe.txt" "$shared/got" "$shared/stop" &
reader_pid=$!
wait_for 10 test -f "$shared/got.ready" || tt_fail "the reader of nobody's pipe did not start"
not_followed='is a link of another user in a shared directory, which is not followed'
linked='a file with other links to it in a shared directory, which is not written'
their_pipe='a pipe of another user in a shared directory, which is not written'
their_file='a file of another user in a shared directory, which is not written'
cases=(
  "pdf:$shared/sub/out.pdf|$shared/sub/out.pdf: $shared/sub $not_followed"
  "file:$shared/sub/out.txt|$shared/sub/out.txt: $shared/sub $not_followed"
  "pdf:$shared/linked.pdf|$shared/linked.pdf: $linked"
  "file:$shared/linked.txt|$shared/linked.txt: $linked"
  "file:$shared/pipe.txt|$shared/pipe.txt: $their_pipe"
  "pdf:$shared/pipe.txt|$shared/pipe.txt: $their_pipe"
  "file:$shared/theirs.txt|$shared/theirs.txt: $their_file"
  "pdf:$shared/theirs.txt|$shared/theirs.txt: $their_file"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r destination reason <<<"$entry"
  expect_refused "$destination" "Device Unavailable" "$reason" with
  [[ -z $(ls -A "$secret") ]] || tt_fail "$destination: written into $secret through nobody's link"
  cmp -s "$tt_dir/private.before" "$private" && [[ $(stat -c '%a %h' "$private") == '600 3' ]] ||
    tt_fail "$destination: the linked file is now $(stat -c '%a %h' "$private"), '$(head -c 40 "$private")'"
  [[ $(cat "$shared/theirs.txt") == "nobody's own" ]] || tt_fail "$destination: nobody's file was written"
  echo "ok: $destination: Device Unavailable, \"$reason\""
done
touch "$shared/stop"
test_wait_child "$reader_pid" 10
((child_status == 0)) || tt_fail "the reader of nobody's pipe ended with status $child_status"
[[ -f $shared/got && ! -s $shared/got ]] || tt_fail "the reader of nobody's pipe received $(wc -c <"$shared/got") bytes"
tt_as_nobody rm -f "$shared/sub" "$shared/pipe.txt" "$shared/theirs.txt" "$shared/got" "$shared/got.ready"
rm -f "$shared/linked.pdf" "$shared/linked.txt" "$shared/stop"
echo "ok: nothing went through the planted link, into the linked file or to the pipe's reader"

# Followed: the user's own link there, a link of the owner of a sticky
# directory, and another's link in a directory that is not sticky.
mkdir "$tt_dir/targets"
chmod 755 "$tt_dir"  # nobody's links point here
tt_as_nobody mkdir -m 1777 "$shared/nobodys"
tt_as_nobody mkdir -m 0777 "$shared/open"
ln -s "$tt_dir/targets/mine.pdf" "$shared/mine.pdf"
tt_as_nobody ln -s "$tt_dir/targets/owners.pdf" "$shared/nobodys/owners.pdf"
tt_as_nobody ln -s "$tt_dir/targets/open.pdf" "$shared/open/open.pdf"
for link in "$shared/mine.pdf" "$shared/nobodys/owners.pdf" "$shared/open/open.pdf"; do
  target=$(readlink "$link")
  echo 'the old letter' >"$target"
  note=$(print "pdf:$link") || tt_fail "$link: the probe reported '$note'"
  [[ $note == "Letter written to $target" ]] || tt_fail "$link: delivery note '$note'"
  [[ -L $link ]] && is_pdf "$target" || tt_fail "$link: the link was replaced, or its target is no PDF"
done
echo "ok: the user's own link, the directory owner's and one in a directory that is not sticky are followed; the target replaced"

# --- replacing keeps what the user set -------------------------------------------
keep=$tt_dir/keep
mkdir "$keep"
echo 'the old letter' >"$keep/mine.pdf"
chmod 600 "$keep/mine.pdf"
echo 'the old letter' >"$keep/linked.pdf"
ln "$keep/linked.pdf" "$keep/second-name.pdf"
linked_inode=$(stat -c %i "$keep/linked.pdf")
before=$(stat -c %i "$keep/mine.pdf")
print "pdf:$keep/mine.pdf" >/dev/null || tt_fail "mine.pdf: the print failed"
[[ $(stat -c %a "$keep/mine.pdf") == 600 && $(stat -c %i "$keep/mine.pdf") != "$before" ]] && is_pdf "$keep/mine.pdf" ||
  tt_fail "mine.pdf: now mode $(stat -c %a "$keep/mine.pdf"), inode $(stat -c %i "$keep/mine.pdf") (was 600, $before)"
print "pdf:$keep/linked.pdf" >/dev/null || tt_fail "linked.pdf: the print failed"
[[ $(stat -c %i "$keep/linked.pdf") == "$linked_inode" ]] && is_pdf "$keep/second-name.pdf" ||
  tt_fail "a file with two links: the links were split"
# A file of nobody's in nobody's directory open to all (in a shared one it is
# not written at all, as above): root keeps its owner and group,
# anyone else may not and writes it in place.
tt_as_nobody bash -c 'umask 0; echo "nobody'\''s old letter" >"$0"' "$shared/open/theirs.pdf"
theirs=$(stat -c '%U:%G %i' "$shared/open/theirs.pdf")
print "pdf:$shared/open/theirs.pdf" >/dev/null || tt_fail "theirs.pdf: the print failed"
now=$(stat -c '%U:%G %i' "$shared/open/theirs.pdf")
if (($(id -u) == 0)); then
  [[ ${now% *} == "${theirs% *}" && ${now#* } != "${theirs#* }" ]] || tt_fail "as root: theirs.pdf is $now, was $theirs"
else
  [[ $now == "$theirs" ]] || tt_fail "theirs.pdf is $now, was $theirs: not written in place"
fi
is_pdf "$shared/open/theirs.pdf" || tt_fail "theirs.pdf is no PDF"
[[ -z $(ls -A "$keep" "$shared" "$shared/open" | grep -F .tmp) ]] || tt_fail "temporary files were left"
echo "ok: a replaced PDF keeps its mode 600; a second link sees the new letter; nobody's file: $theirs -> $now"

# --- a signal during the sync ------------------------------------------------------
# The program prints to pdf:k.pdf in a directory of its own; the shim makes
# the sync take SLOW_MS, and SIGNAL comes 0.8 s into it.
sync_dir=$tt_dir/sync
old_pdf=$tt_dir/old.pdf
print "pdf:$old_pdf" >/dev/null || tt_fail "the old PDF was not made"
shim_settings=()  # more of the shim's settings for the next start_slow_sync
start_slow_sync() {  # start_slow_sync SLOW_MS [--printer DEST]
  local slow=$1
  shift
  rm -rf "$sync_dir" "$tt_dir/sync.mark"
  mkdir "$sync_dir"
  cp -p "$old_pdf" "$sync_dir/k.pdf"
  print_from "$sync_dir" env LD_PRELOAD="$shim" TALVO_SHIM_SLOW_SYNC_MS="$slow" \
    TALVO_SHIM_SYNC_MARK="$tt_dir/sync.mark" "${shim_settings[@]}" "$program" "$@"
  wait_for 10 test -f "$tt_dir/sync.mark" || tt_fail "the slowed sync did not begin"
}
k_untouched() { cmp -s "$old_pdf" "$sync_dir/k.pdf"; }
for signal in TERM INT HUP USR1; do
  start_slow_sync 2000 --printer pdf:k.pdf
  sleep 0.8
  expect_stop 1200 $((128 + $(kill -l "$signal"))) kill "-$signal" "$(program_pid)"  # when the sync returns
  k_untouched || tt_fail "SIG$signal during the sync: k.pdf was replaced"
  ! tt_contains "Letter written" || tt_fail "SIG$signal during the sync: \"Letter written\""
  tt_wait_line "$sync_dir/k.pdf: stopped by SIG$signal before the letter was finished; the letter was kept in $sync_dir/letter.pdf"
  is_pdf "$sync_dir/letter.pdf" || tt_fail "SIG$signal: the kept letter is no PDF"
  [[ $(ls -A "$sync_dir" | sort | tr '\n' ' ') == "k.pdf letter.pdf " ]] || tt_fail "SIG$signal: left $(ls -A "$sync_dir")"
  echo "ok: SIG$signal 0.8 s into a 2 s sync: status $((128 + $(kill -l "$signal"))) after $stop_ms ms, k.pdf untouched, the letter kept"
done

# A sync that never returns: the first SIGTERM waits for it, the second ends the run at once.
start_slow_sync 600000 --printer pdf:k.pdf
kill -TERM "$(program_pid)"
sleep 0.5
! tt_exited || tt_fail "the run ended while the sync was held"
expect_stop 1000 143 kill -TERM "$(program_pid)"
k_untouched && [[ $(ls -A "$sync_dir") == k.pdf ]] || tt_fail "a second signal: left $(ls -A "$sync_dir")"
echo "ok: a sync that never returns: the second SIGTERM ends the run after $stop_ms ms, the terminal back, nothing left"

# kill -9 during the sync: no name holds a half-made file.
for destination in pdf:k.pdf ""; do
  start_slow_sync 600000 ${destination:+--printer "$destination"}
  kill -KILL "$(program_pid)"
  tt_wait_exit >/dev/null
  k_untouched && [[ $(ls -A "$sync_dir") == k.pdf ]] ||
    tt_fail "kill -9 during the sync (${destination:-no --printer}): left $(ls -A "$sync_dir" | tr '\n' ' ')"
done
echo "ok: kill -9 during the sync, to pdf:k.pdf and without --printer: no .tmp, no letter.pdf, k.pdf untouched"

# kill -9 where a temporary name stands: during the sync on a file system
# without unnamed files (the shim), and at the rename of a replacement (strace
# kills the run at its renameat). The name is left, with the run's process id
# in it; the next run that writes in the directory removes it.
test_need strace
temporaries() { ls -A "$sync_dir" | grep '^\.letter-' | tr '\n' ' ' || true; }
expect_removed_by_next_run() {  # expect_removed_by_next_run WHAT DESTINATION
  local what=$1 left
  left=$(temporaries)
  [[ $left =~ ^\.letter-[0-9]+-1\.tmp\ $ ]] || tt_fail "$what: the kill left '$left', not one temporary name"
  k_untouched || tt_fail "$what: k.pdf was changed"
  (cd "$sync_dir" && print "$2") >/dev/null || tt_fail "$what: the next run failed"
  [[ -z $(temporaries) ]] || tt_fail "$what: the next run left $(temporaries)"
  echo "ok: $what: ${left% } removed by the next run"
}
shim_settings=(TALVO_SHIM_NO_UNNAMED=1)
for destination in pdf:k.pdf automatic; do
  start_slow_sync 600000 $([[ $destination == automatic ]] || echo --printer "$destination")
  kill -KILL "$(program_pid)"
  tt_wait_exit >/dev/null
  expect_removed_by_next_run "kill -9 during the sync without unnamed files ($destination)" "$destination"
done
shim_settings=()
rm -rf "$sync_dir"
mkdir "$sync_dir"
cp -p "$old_pdf" "$sync_dir/k.pdf"
print_from "$sync_dir" strace -o /dev/null -e trace=renameat -e inject=renameat:signal=KILL "$program" --printer pdf:k.pdf
[[ $(tt_wait_exit) == 137 ]] || tt_fail "strace did not kill the run at its rename: status $(tt_wait_exit)"
expect_removed_by_next_run "kill -9 at the rename of a replacement" pdf:k.pdf

# Two runs at once on one new pdf: path: the one whose sync is slowed (3 s,
# against some 100 ms for a whole run) names its PDF last, in the place of the
# other's; both have written the letter.
race=$tt_dir/race
mkdir "$race"
rm -f "$tt_dir/race.mark"
LD_PRELOAD="$shim" TALVO_SHIM_SLOW_SYNC_MS=3000 TALVO_SHIM_SYNC_MARK="$tt_dir/race.mark" \
  print "pdf:$race/new.pdf" >"$tt_dir/slowed.out" 2>&1 &
slowed=$!
wait_for 10 test -f "$tt_dir/race.mark" || tt_fail "the slowed run's sync did not begin"
note=$(print "pdf:$race/new.pdf") || tt_fail "the run beside the slowed one failed: '$note'"
[[ $note == "Letter written to $race/new.pdf" ]] && is_pdf "$race/new.pdf" || tt_fail "the run beside the slowed one: '$note'"
first_inode=$(stat -c %i "$race/new.pdf")
kill -0 "$slowed" 2>/dev/null || tt_fail "the slowed run ended before the other one had written its PDF"
test_wait_child "$slowed" 30
((child_status == 0)) || tt_fail "the slowed run failed (status $child_status): $(cat "$tt_dir/slowed.out")"
[[ $(cat "$tt_dir/slowed.out") == "Letter written to $race/new.pdf" ]] || tt_fail "the slowed run: $(cat "$tt_dir/slowed.out")"
[[ $(stat -c %i "$race/new.pdf") != "$first_inode" && $(ls -A "$race") == new.pdf ]] && is_pdf "$race/new.pdf" ||
  tt_fail "two runs on one new pdf: path left $(ls -A "$race" | tr '\n' ' ')"
echo "ok: two runs at once on one new pdf: path: both wrote the letter, the later one's PDF in the place of the other's"

# --- a PDF library that lies or crashes ---------------------------------------------
fake() { LD_LIBRARY_PATH="$tt_dir/fake" TALVO_FAKE_CAIRO="$1" "${@:2}"; }  # MODE COMMAND...
lying=$tt_dir/lying
mkdir "$lying"
cp -p "$old_pdf" "$lying/k.pdf"
for entry in "drop|the library made an empty document" \
  "truncate|the document is cut short (its last line is not %%EOF)" \
  "null|the library could not start a document"; do
  IFS='|' read -r mode why <<<"$entry"
  expect_refused "pdf:$lying/k.pdf" "Device Fault" "$lying/k.pdf: making the PDF: $why" fake "$mode"
  cmp -s "$old_pdf" "$lying/k.pdf" && [[ $(ls -A "$lying") == k.pdf ]] || tt_fail "$mode: left $(ls -A "$lying")"
done
echo "ok: a PDF library that drops, cuts short or gives no surface: Device Fault, the reason, the old file untouched"

# The program with the library that drops its output: the letter is kept as plain text.
print_from "$lying" env LD_LIBRARY_PATH="$tt_dir/fake" TALVO_FAKE_CAIRO=drop "$program" --printer pdf:k.pdf
expect_fatal_report "Device Fault"
tt_wait_line "$lying/k.pdf: making the PDF: the library made an empty document; the letter was kept in $lying/letter.prn"
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$tt_dir/expected.prn"
cmp -s "$tt_dir/expected.prn" "$lying/letter.prn" || tt_fail "the kept letter.prn does not hold the letter"
cmp -s "$old_pdf" "$lying/k.pdf" || tt_fail "the old k.pdf was replaced"
echo "ok: the program with a library that drops its output: Device Fault; the letter kept in letter.prn, byte for byte"

# A crash in the library while it draws: before any file is made.
crash=$tt_dir/crash
for destination in pdf:k.pdf ""; do
  rm -rf "$crash"
  mkdir "$crash"
  cp -p "$old_pdf" "$crash/k.pdf"
  print_from "$crash" env LD_LIBRARY_PATH="$tt_dir/fake" TALVO_FAKE_CAIRO=crash "$program" ${destination:+--printer "$destination"}
  [[ $(tt_wait_exit) == $((128 + $(kill -l SEGV))) ]] || tt_fail "the crash ended the run with status $(tt_wait_exit)"
  expect_terminal_back
  cmp -s "$old_pdf" "$crash/k.pdf" && [[ $(ls -A "$crash") == k.pdf ]] ||
    tt_fail "a crash in the library (${destination:-no --printer}): left $(ls -A "$crash" | tr '\n' ' ')"
done
echo "ok: a crash in the PDF library: the terminal back, no .tmp and no letter.pdf, k.pdf untouched"

# --- the reasons say what is true ---------------------------------------------------
# /dev/stdout here is the pipe that takes the probe's report.
status=0
report=$(print pdf:/dev/stdout 2>"$tt_dir/reason") || status=$?
[[ $status == 1 && $report == *'Device Unavailable' ]] || tt_fail "pdf:/dev/stdout: '$report' with status $status"
grep -qxE '/proc/[0-9]+/fd/1: a pipe, not a file' "$tt_dir/reason" ||
  tt_fail "pdf:/dev/stdout: the reason was '$(cat "$tt_dir/reason")'"
echo "ok: pdf:/dev/stdout into a pipe: Device Unavailable, \"$(cat "$tt_dir/reason")\""

# /proc is there and takes no new file; only root passes the look at its permission.
made='no file can be made in the directory /proc'
if (($(id -u) == 0)); then pdf_case="Device Fault|$made"; else pdf_case='Device Unavailable|no permission to write in the directory /proc'; fi
for entry in "pdf:/proc/talvo.pdf|$pdf_case" "file:/proc/talvo.txt|Device Unavailable|$made"; do
  IFS='|' read -r destination report why <<<"$entry"
  expect_refused "$destination" "$report" "${destination#*:}: $why" with
  echo "ok: $destination: $report, \"${destination#*:}: $why\""
done

# A working directory deeper than PATH_MAX (4096): the letter saved there all the same.
deep=$tt_dir/deep
mkdir "$deep"
cd "$deep"
part=$(printf 'd%.0s' {1..100})
for _ in {1..45}; do
  mkdir "$part"
  cd "$part"
  deep+=/$part
done
((${#deep} > 4096)) || tt_fail "the deep directory is only ${#deep} bytes"
note=$(print pdf:letter.pdf) || tt_fail "deep: pdf:letter.pdf: '$note'"
[[ $note == "Letter written to $deep/letter.pdf" ]] || tt_fail "deep: pdf:letter.pdf: '${note:0:60}...'"
note=$(print automatic) || tt_fail "deep: without --printer: '$note'"
[[ $note == "cups: no spooler answers at $CUPS_SERVER; the letter was written to $deep/letter-2.pdf instead" ]] ||
  tt_fail "deep: without --printer: '${note:0:60}...'"
note=$(print file:letter.prn) || tt_fail "deep: file:letter.prn: '$note'"
is_pdf letter.pdf && is_pdf letter-2.pdf && [[ -s letter.prn ]] || tt_fail "deep: the letters are not all there"
cd "$tt_work"
echo "ok: a working directory of ${#deep} bytes: pdf:letter.pdf, letter-2.pdf without --printer and file:letter.prn all written"

# A file system without unnamed files: a temporary name, gone once the letter has its own.
plain=$tt_dir/no-unnamed
mkdir "$plain"
cp -p "$old_pdf" "$plain/k.pdf"
no_unnamed() { LD_PRELOAD="$shim" TALVO_SHIM_NO_UNNAMED=1 "$@"; }
note=$(no_unnamed print "pdf:$plain/k.pdf") && [[ $note == "Letter written to $plain/k.pdf" ]] ||
  tt_fail "without unnamed files: pdf:k.pdf: '$note'"
note=$(cd "$plain" && no_unnamed print automatic) || tt_fail "without unnamed files: '$note'"
[[ $(ls -A "$plain" | sort | tr '\n' ' ') == "k.pdf letter.pdf " ]] && is_pdf "$plain/k.pdf" && is_pdf "$plain/letter.pdf" ||
  tt_fail "without unnamed files: left $(ls -A "$plain" | tr '\n' ' ')"
echo "ok: a file system without unnamed files: the letters written through a temporary name, nothing left beside them"

echo "PASS: PDF and letter file faults"
