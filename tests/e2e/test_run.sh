# What every test script shares so that it ends, fails fast and leaves nothing
# behind, on every way out: the end of the script, a failure, Ctrl+C (INT), TERM,
# HUP, its watchdog, and CTest's SIGKILL at its TIMEOUT. Source this file first
# (lib.sh, spooler_lib.sh and xterm_lib.sh do); it also brings poll.sh.
#
# The marks. Every process the script starts inherits:
#   TALVO_TEST_RUN=RUN         the whole ctest run: ctest's process id and start
#                              time ("4711-99120"), the same in every test of the
#                              run, so that the fixture at its end (test_run_end)
#                              finds all it left; a script run by hand is a run
#                              of its own
#   TALVO_TEST_SCRIPT=RUN/NAME/PID   this script alone, for its watchdog
# A process that drops its environment is tracked by its process id instead
# (test_track); the print spooler passes the marks on to its backends (PassEnv).
# The names of what the tests make carry RUN too: directories
# /tmp/talvo-KIND.RUN.XXXXXX and tmux sockets talvo-e2e-RUN-PID-N, so that other
# runs on the same machine are told apart and never touched.
#
#   test_tmpdir KIND          a new private directory /tmp/talvo-KIND.RUN.XXXXXX,
#                             removed on every way out
#   test_track PID            a process to end on every way out, by its id and
#                             start time (for one that may drop the marks)
#   test_pause PID [SIGNAL], test_resume PID   kill -STOP (or SIGNAL: -TSTP) and
#                             -CONT; a paused process is resumed on every way out,
#                             before anything is ended
#   test_drop ARRAY VALUE     VALUE taken out of the array named ARRAY
#   test_end PID...           TERM (and CONT, which a stopped process needs to
#                             hear it), up to 5 s for them to end, then KILL; reaped.
#                             Only processes of the run's own (test_ours): an id
#                             that has ended is passed over, never signalled
#   test_wait_child PID SECONDS   waits for a child of this shell: its exit status
#                             in child_status, 124 when it has not ended within SECONDS
#   test_on_exit COMMAND...   run on every way out, the last added first, after
#                             the paused processes are resumed; then whatever
#                             still carries this script's mark is ended and its
#                             directories are removed
#   test_marks                the marks as NAME=VALUE words, for `env -i`
#   test_need TOOL...         each TOOL is a command here; else the script fails at
#                             once, naming the missing one and what installs it
#
# The watchdog. With TALVO_TEST_WATCHDOG=SECONDS (set by CMake, some way below
# the test's TIMEOUT) a process of its own watches the script: past SECONDS it
# prints the failure, sends TERM (the traps clean up), KILL 10 s later; and
# whenever the script has ended, even by SIGKILL, it ends what carries the
# script's mark or was tracked and removes its directories and sockets. It is
# no child of the script, so CTest's kill of the script's tree does not reach it.
#
# The test-only switch TALVO_TEST_HANG=TEST[:pause][:unwatched] makes the test
# TEST (TALVO_TEST_NAME, set by CMake) hang on purpose: at its first bounded
# wait, or with "pause" right after it first pauses a process; "unwatched"
# starts no watchdog, so that CTest's TIMEOUT and the fixture are left to act.
#
# Run as a command, the same file is the fixture of the run and the watchdog:
#   test_run.sh start BUILD_DIR   the run's id, kept in BUILD_DIR/Testing/Temporary/talvo-test-run;
#                                 what an earlier run of that tree left (its ctest gone) is swept
#   test_run.sh end BUILD_DIR     once the watchdogs are done: ends what carries the run's
#                                 mark or was tracked, removes the run's directories and
#                                 sockets, and fails naming them when there were any
#   test_run.sh watch ...         the watchdog of one script (test_start_watchdog)

[[ -z ${test_run_loaded:-} ]] || return 0
test_run_loaded=1
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"
test_run_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test_run.sh

# The start time of a process in clock ticks since boot (field 22 of its stat);
# nothing when it is gone. With the id it names one process for good.
test_start_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }  # past the command's name, which may hold blanks
  read -ra stat <<<"$stat"
  echo "${stat[19]}"
}
test_process_state() {  # R, S, D, T, Z ...; nothing when gone
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  echo "${stat%% *}"
}

# The run: ctest's own when ctest started this script, else this script's.
test_run_id() {
  local parent=$PPID
  [[ $(cat "/proc/$parent/comm" 2>/dev/null) == ctest ]] || parent=$$
  echo "$parent-$(test_start_ticks "$parent")"
}
test_tmpdir() {  # test_tmpdir KIND
  local made
  made=$(mktemp -d "/tmp/talvo-$1.$TALVO_TEST_RUN.XXXXXX")
  echo "$made" >>"$test_dir/dirs"
  echo "$made"
}
declare -gA test_known=()  # tracked process id: its start time
test_track() {
  test_known[$1]=$(test_start_ticks "$1")
  echo "$1 ${test_known[$1]}" >>"$test_dir/pids"
}
# A process this script (or, for the fixture, this run) may signal: one it
# tracked, still the same process, or one that carries its mark. Process ids
# come round again soon on a busy machine: an id that has ended may name
# another test's process by now, or another user's.
test_ours() {
  local ticks mark="TALVO_TEST_SCRIPT=${TALVO_TEST_SCRIPT:-}"
  [[ -n ${TALVO_TEST_SCRIPT:-} ]] || mark="TALVO_TEST_RUN=$TALVO_TEST_RUN"
  ticks=$(test_start_ticks "$1")
  [[ -n $ticks ]] || return 1
  if [[ -n ${test_known[$1]:-} ]]; then
    [[ ${test_known[$1]} == "$ticks" ]]
  else
    grep -qzxF "$mark" "/proc/$1/environ" 2>/dev/null
  fi
}
test_on_exit() { test_exit_commands+=("$*"); }
test_need() {
  local tool
  for tool; do command -v "$tool" >/dev/null || { echo "FAIL: missing $tool: run scripts/install-deps.sh test" >&2; exit 1; }; done
}

test_pause() {  # test_pause PID [SIGNAL]: STOP, or TSTP for a program that stops itself
  kill "-${2:-STOP}" "$1"
  test_paused+=("$1")
  test_track "$1"  # stopped before it ran its command, it may not carry the marks yet
  test_hang_point pause
}
test_resume() {
  ! test_ours "$1" || kill -CONT "$1" 2>/dev/null || true
  test_drop test_paused "$1"
}
test_drop() {  # test_drop ARRAY VALUE: VALUE taken out of the array named ARRAY
  local -n test_drop_list=$1
  local test_drop_kept=() test_drop_item
  for test_drop_item in ${test_drop_list[@]+"${test_drop_list[@]}"}; do
    [[ $test_drop_item == "$2" ]] || test_drop_kept+=("$test_drop_item")
  done
  test_drop_list=(${test_drop_kept[@]+"${test_drop_kept[@]}"})
}

# Those of the given processes that have not ended (a zombie has ended).
test_alive() {
  local pid state
  for pid; do
    state=$(test_process_state "$pid")
    [[ -n $state && $state != Z ]] && echo "$pid"
  done
  return 0
}
test_end() {
  local pid ours=() live deadline
  local -A ticks=()
  for pid; do
    if test_ours "$pid"; then ours+=("$pid"); ticks[$pid]=$(test_start_ticks "$pid"); fi
  done
  ((${#ours[@]})) || return 0
  kill -TERM "${ours[@]}" 2>/dev/null || true
  kill -CONT "${ours[@]}" 2>/dev/null || true
  deadline=$(($(now_ms) + 5000))
  while live=$(test_alive "${ours[@]}") && [[ -n $live ]] && (($(now_ms) < deadline)); do sleep 0.05; done
  if [[ -n $live ]]; then
    for pid in $live; do  # still the same process: a child of this shell is not reaped while it lives
      [[ $(test_start_ticks "$pid") != "${ticks[$pid]}" ]] || kill -KILL "$pid" 2>/dev/null || true
    done
    deadline=$(($(now_ms) + 2000))
    while live=$(test_alive $live) && [[ -n $live ]] && (($(now_ms) < deadline)); do sleep 0.05; done
    [[ -z $live ]] || echo "note: process $live would not end, even after SIGKILL" >&2
  fi
  for pid in "${ours[@]}"; do
    [[ " $live " == *" $pid "* ]] || wait "$pid" 2>/dev/null || true  # reaps a child; others are not waited for
  done
}

test_wait_child() {  # test_wait_child PID SECONDS: sets child_status
  child_status=124
  # Quiet: the shell's own line for a child that a signal ended ("Killed") is
  # no failure of the test; the status is tested.
  { wait_for "$2" test_has_ended "$1" || return 0; } 2>/dev/null
  child_status=0
  wait "$1" 2>/dev/null || child_status=$?
}
test_has_ended() { [[ -z $(test_alive "$1") ]]; }

# --- sweeping: what carries a mark, what was tracked, what was made ---------

# Processes whose environment holds the entry NAME=VALUE: never this shell, a
# process above it, nor the grep that looks (which is run without the marks).
test_marked_pids() {  # test_marked_pids NAME=VALUE
  local spared=" $$ $BASHPID " pid=$$
  while pid=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null) && ((pid > 1)); do spared+="$pid "; done
  env -u TALVO_TEST_RUN -u TALVO_TEST_SCRIPT grep -lzxF -- "$1" /proc/[0-9]*/environ 2>/dev/null |
    while IFS=/ read -r _ _ pid _; do [[ $spared == *" $pid "* ]] || echo "$pid"; done
}
test_describe() {  # test_describe PID...: "PID (command)" for each
  local pid
  for pid; do printf '%s (%s) ' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60)"; done
}
# Directories and sockets of this user only, never a link.
test_remove_own() {
  local path
  for path; do
    [[ -e $path && ! -L $path && -O $path ]] || continue
    rm -rf -- "$path" 2>/dev/null || echo "note: $path could not be removed" >&2
  done
}
test_tmux_dir() { echo "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)"; }

# test_sweep MARK RECORD_GLOB DIR_GLOB SOCKET_GLOB: ends the processes that carry
# MARK or that the records tracked, removes the directories and tmux sockets;
# prints what it found to end or remove (nothing when all was clean).
test_sweep() {
  local mark=$1 records=() dirs=() sockets=() found=() pid ticks record
  local -A seen=()
  shopt -s nullglob
  records=($2)
  dirs=($3)
  sockets=($4)
  shopt -u nullglob
  # No other command runs while grep looks: it would carry the marks itself.
  while read -r pid; do seen[$pid]=1; done < <(test_marked_pids "$mark")
  for record in ${records[@]+"${records[@]}"}; do  # the tracked ones, still the same processes
    [[ -f $record/pids && -O $record/pids ]] || continue
    while read -r pid ticks; do
      [[ -n $ticks && $(test_start_ticks "$pid") == "$ticks" ]] || continue
      seen[$pid]=1
      test_known[$pid]=$ticks
    done <"$record/pids"
  done
  found=($(test_alive ${!seen[@]}))  # a zombie has ended: its reaper is no part of the run
  # Each known by its start time from now on, for test_end (the mark may be an
  # earlier run's); the mark is looked at again after, should the id have come round.
  for pid in ${found[@]+"${found[@]}"}; do
    [[ -z ${test_known[$pid]:-} ]] || continue
    test_known[$pid]=$(test_start_ticks "$pid")
    grep -qzxF -- "$mark" "/proc/$pid/environ" 2>/dev/null || unset "test_known[$pid]"
  done
  if ((${#found[@]})); then
    echo "processes: $(test_describe "${found[@]}")"
    test_end "${found[@]}"
  fi
  local leftover=()
  for path in ${dirs[@]+"${dirs[@]}"} ${sockets[@]+"${sockets[@]}"}; do
    [[ -O $path ]] && leftover+=("$path")
  done
  ((${#leftover[@]})) && echo "files: ${leftover[*]}"
  test_remove_own ${leftover[@]+"${leftover[@]}"} ${records[@]+"${records[@]}"}
  return 0
}

# This script's own leftovers, once it is over (by itself, or after it).
test_sweep_script() {  # test_sweep_script SCRIPT_MARK RECORD_DIR
  local pid=${1##*/} dirs
  dirs=$(cat "$2/dirs" 2>/dev/null | tr '\n' ' ')
  test_sweep "TALVO_TEST_SCRIPT=$1" "$2" "$dirs" "$(test_tmux_dir)/talvo-e2e-$TALVO_TEST_RUN-$pid-*"
}

# --- every way out -------------------------------------------------------------
test_finish() {
  local status=$? i pid left
  set +e
  # Whoever read the output may be gone (Ctrl+C ends ctest at once); a second
  # signal does not cut the cleanup short, which is bounded (and watched).
  trap '' PIPE INT TERM HUP
  for pid in ${test_paused[@]+"${test_paused[@]}"}; do test_resume "$pid"; done
  for ((i = ${#test_exit_commands[@]} - 1; i >= 0; i--)); do eval "${test_exit_commands[i]}" || true; done
  left=$(test_sweep_script "$TALVO_TEST_SCRIPT" "$test_dir")
  [[ -z $left ]] || echo "note: ended and removed what the cleanup missed: $left" >&2
  exit "$status"
}
test_signalled() {  # test_signalled NAME NUMBER
  trap '' PIPE
  if [[ -f $test_dir/expired ]]; then
    echo "FAIL: $test_name: $(cat "$test_dir/expired")" >&2 || true
  else
    echo "FAIL: $test_name: stopped by SIG$1" >&2 || true
  fi
  exit $((128 + $2))
}
# --- the test-only switch --------------------------------------------------------
test_hang_wanted() {  # test_hang_wanted WORD: the switch names this test (and WORD)
  local switch=${TALVO_TEST_HANG:-}
  [[ -n $switch && ${switch%%:*} == "$test_name" ]] || return 1
  [[ -z $1 || :$switch: == *":$1:"* ]]
}
test_hang_point() {  # test_hang_point PLACE: pause, or wait (a bounded wait's start)
  [[ -z ${test_hung:-} ]] || return 0
  if [[ $1 == pause ]]; then test_hang_wanted pause || return 0
  else test_hang_wanted "" && ! test_hang_wanted pause || return 0
  fi
  test_hung=1
  echo "hanging on purpose at the first $1 (TALVO_TEST_HANG=$TALVO_TEST_HANG)" >&2
  sleep 100000 &
  wait $!
}

# --- the watchdog ------------------------------------------------------------------
# Runs as a process of its own (test_run.sh watch ...), started below.
test_watch() {  # test_watch SCRIPT_PID TICKS SECONDS RECORD_DIR
  local script=$1 ticks=$2 seconds=$3 record=$4 deadline
  # Ctrl+C, or a TERM to the whole group (a cancelled CI job), reaches the
  # watchdog too: it outlives the script, to sweep after it.
  trap '' INT HUP PIPE TERM
  deadline=$(($(now_ms) + seconds * 1000))
  while [[ $(test_start_ticks "$script") == "$ticks" && $(test_process_state "$script") != Z ]]; do
    if (($(now_ms) >= deadline)); then
      # The script says why it ends, from its TERM trap; if it cannot within 10 s,
      # the watchdog says so into its standard error and kills it.
      echo "still running after $seconds s: ended by its watchdog" >"$record/expired"
      kill -TERM "$script" 2>/dev/null
      if ! wait_for 10 test_has_ended "$script"; then
        echo "FAIL: $test_name: still running after $seconds s, and 10 s after SIGTERM: killed by its watchdog" \
          >>"/proc/$script/fd/2" 2>/dev/null
        kill -KILL "$script" 2>/dev/null
      fi
      break
    fi
    sleep 0.2
  done
  test_sweep_script "$TALVO_TEST_SCRIPT" "$record" >/dev/null
}
test_start_watchdog() {
  [[ -n ${TALVO_TEST_WATCHDOG:-} ]] || return 0
  if test_hang_wanted unwatched; then echo "no watchdog (TALVO_TEST_HANG=$TALVO_TEST_HANG)" >&2; return 0; fi
  # Twice forked: no child of the script; marked apart, so that no sweep ends it.
  (env -u TALVO_TEST_RUN -u TALVO_TEST_SCRIPT TALVO_TEST_WATCHER="$TALVO_TEST_RUN" \
    bash "$test_run_lib" watch "$TALVO_TEST_RUN" "$TALVO_TEST_SCRIPT" "$test_name" \
    "$$" "$(test_start_ticks $$)" "$TALVO_TEST_WATCHDOG" "$test_dir" </dev/null >/dev/null 2>&1 &)
}

# --- the fixture of the run ------------------------------------------------------
test_run_record() { echo "$1/Testing/Temporary/talvo-test-run"; }
test_sweep_run() {  # test_sweep_run RUN
  test_sweep "TALVO_TEST_RUN=$1" "/tmp/talvo-test.$1.*" "/tmp/talvo-*.$1.*" "$(test_tmux_dir)/talvo-e2e-$1-*"
}
test_run_gone() {  # test_run_gone RUN: the ctest (or script) it names has ended
  local pid=${1%-*} ticks=${1##*-}
  [[ $(test_start_ticks "$pid") != "$ticks" ]]
}
test_fixture_start() {  # test_fixture_start BUILD_DIR
  local record earlier left
  record=$(test_run_record "$1")
  mkdir -p "$(dirname "$record")"
  earlier=$(cat "$record" 2>/dev/null || true)
  if [[ $earlier =~ ^[0-9]+-[0-9]+$ && $earlier != "$TALVO_TEST_RUN" ]] && test_run_gone "$earlier"; then
    left=$(test_sweep_run "$earlier")
    [[ -z $left ]] || echo "note: the earlier run $earlier had left $left (now ended and removed)"
  fi
  echo "$TALVO_TEST_RUN" >"$record"
  echo "the run's id: TALVO_TEST_RUN=$TALVO_TEST_RUN"
}
test_no_watchers() { [[ -z $(test_marked_pids "TALVO_TEST_WATCHER=$1") ]]; }
test_fixture_end() {  # test_fixture_end BUILD_DIR
  local run=$TALVO_TEST_RUN left
  wait_for 30 test_no_watchers "$run" || test_end $(test_marked_pids "TALVO_TEST_WATCHER=$run")
  left=$(test_sweep_run "$run")
  if [[ -n $left ]]; then
    echo "FAIL: the run $run left behind $left (now ended and removed)"
    return 1
  fi
  echo "ok: the run $run left no process, directory or tmux socket behind"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then  # run as a command
  set -uo pipefail
  test_hung=1  # the switch is for the scripts, never their fixture or watchdog
  case ${1:-} in
    start | end)
      unset TALVO_TEST_SCRIPT
      TALVO_TEST_RUN=${TALVO_TEST_RUN:-$(test_run_id)}  # not passed on: what the fixture runs is no part of the run
      test_name=test_run_$1
      "test_fixture_$1" "${2:?usage: test_run.sh start|end BUILD_DIR}"
      exit ;;
    watch)
      TALVO_TEST_RUN=$2 TALVO_TEST_SCRIPT=$3 test_name=$4
      shift 4
      test_watch "$@"
      exit 0 ;;
    *) echo "usage: test_run.sh start|end BUILD_DIR (or source it)" >&2; exit 2 ;;
  esac
fi

# --- sourced by a script -------------------------------------------------------
export TALVO_TEST_RUN=${TALVO_TEST_RUN:-$(test_run_id)}
test_name=${TALVO_TEST_NAME:-$(basename "$0" .sh)}
export TALVO_TEST_SCRIPT="$TALVO_TEST_RUN/$test_name/$$"
test_marks() { echo "TALVO_TEST_RUN=$TALVO_TEST_RUN" "TALVO_TEST_SCRIPT=$TALVO_TEST_SCRIPT"; }

# The script's own record, read by its watchdog: dirs and tracked processes.
test_dir=$(mktemp -d "/tmp/talvo-test.$TALVO_TEST_RUN.XXXXXX")
: >"$test_dir/dirs"
: >"$test_dir/pids"
test_paused=()
test_exit_commands=()

trap test_finish EXIT
trap 'test_signalled INT 2' INT
trap 'test_signalled TERM 15' TERM
trap 'test_signalled HUP 1' HUP

test_start_watchdog
