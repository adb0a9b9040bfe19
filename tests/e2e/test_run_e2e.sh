#!/usr/bin/env bash
# The guard every test script has (test_run.sh), on every way out. A script
# starts a child, a child that it pauses (kill -STOP), a daemon that is no
# child of it, and a directory of its own, then ends by a failure, by TERM, by
# INT (Ctrl+C), by SIGKILL (as CTest kills at a test's TIMEOUT) or by its
# watchdog. Each time the script ends with its status within seconds, and soon
# after nothing that carries its mark is left, the paused child neither, and
# its directories are gone. A process that an earlier run of the build tree
# left, its ctest gone, is ended by the next run's start (test_run.sh start).
#   test_run_e2e.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/test_run.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(test_tmpdir guard)
test_on_exit rm -rf "$work"
cat >"$work/guarded.sh" <<EOF
source "$here/test_run.sh"
sleep 300 &
sleep 301 &
paused=\$!
test_pause \$paused
(sleep 302 &)
made=\$(test_tmpdir guarded)
echo "\$TALVO_TEST_SCRIPT \$made \$paused \$(test_start_ticks \$paused)" >"\$1.part"
mv "\$1.part" "\$1"
[[ \$2 != failure ]] || exit 1
sleep 303 &
wait \$!
EOF

# way out: the signal sent (or what ends the script itself), its watchdog (s), the status
cases=(
  "failure   30 1"
  "TERM      30 143"
  "INT       30 130"
  "KILL      30 137"
  "watchdog  2  143"
)

nothing_left() {  # nothing_left MARK DIRECTORY PAUSED_PID PAUSED_TICKS
  [[ -z $(test_marked_pids "TALVO_TEST_SCRIPT=$1") && ! -e $2 ]] &&
    { [[ $(test_start_ticks "$3") != "$4" ]] || [[ $(test_process_state "$3") == Z ]]; }
}

for entry in "${cases[@]}"; do
  read -r way watchdog expected <<<"$entry"
  info=$work/$way.info
  # Started as ctest starts it: SIGINT not ignored, as it is for a plain
  # background job, and in this script's process group (a group of its own
  # would be sent SIGHUP by the kernel once its leader died with a child stopped).
  TALVO_TEST_NAME=guarded TALVO_TEST_WATCHDOG=$watchdog TALVO_TEST_HANG= python3 -c \
    'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp("bash", sys.argv[1:])' \
    bash "$work/guarded.sh" "$info" "$way" 2>"$work/$way.err" &
  pid=$!
  wait_for 10 test -f "$info" || fail "$way: the guarded script did not start: $(cat "$work/$way.err")"
  read -r mark made paused ticks <"$info"
  case $way in
    failure | watchdog) ;;
    *) kill "-$way" "$pid" ;;
  esac
  test_wait_child "$pid" $((watchdog + 15))
  [[ $child_status == "$expected" ]] ||
    fail "$way: the script ended with status $child_status, not $expected: $(cat "$work/$way.err")"
  if [[ $way == watchdog ]]; then
    grep -qx "FAIL: guarded: still running after 2 s: ended by its watchdog" "$work/$way.err" ||
      fail "watchdog: no failure line from the watchdog: $(cat "$work/$way.err")"
  fi
  wait_for 10 nothing_left "$mark" "$made" "$paused" "$ticks" ||
    fail "$way: left behind: $(test_describe $(test_marked_pids "TALVO_TEST_SCRIPT=$mark") $(test_alive "$paused"))" \
      "$(ls -d "$made" 2>/dev/null)"
  echo "ok: $way: status $child_status, nothing left of its children, its paused child, its daemon or its directory"
done

# The earlier run: the id of a process that has ended, as a ctest that is gone.
sleep 300 &
gone=$!
earlier_run=$gone-$(test_start_ticks "$gone")
test_end "$gone"
env -u TALVO_TEST_SCRIPT TALVO_TEST_RUN="$earlier_run" sleep 301 &
left=$!
test_track "$left"
build=$work/build
mkdir -p "$(dirname "$(test_run_record "$build")")"
echo "$earlier_run" >"$(test_run_record "$build")"
swept=$(bash "$here/test_run.sh" start "$build") || fail "the start after an earlier run failed: $swept"
[[ $swept == *"note: the earlier run $earlier_run had left processes: $left (sleep 301 )"* ]] ||
  fail "the start did not find the earlier run's process: $swept"
wait_for 10 test_has_ended "$left" || fail "the start said it ended the earlier run's $(test_describe "$left"), which still runs"
echo "ok: the next start ends what an earlier run left: \"${swept%%$'\n'*}\""

echo "PASS: the guard of the test scripts, on every way out"
