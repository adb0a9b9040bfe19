#!/usr/bin/env bash
# Every signal whose default action ends the process, in a real terminal (tmux,
# 80x25): the program ends by that signal (exit status 128 + the signal), with
# the terminal back in canonical mode with echo, its cursor shown and the
# normal screen. A signal from outside unwinds the run, which leaves the final
# screen in place; one that may come from a fault of the program itself gives
# the terminal back from its handler, and the program's screen goes with the
# alternate screen. SIGPIPE and SIGXFSZ stay ignored: a write reports them.
#   signals_e2e.sh PROGRAM
set -euo pipefail

program=${1:?usage: signals_e2e.sh PROGRAM}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/faults_lib.sh"

# The sanitizers' own handlers for the fault signals off, so that the default
# action runs (the sanitizer would report and exit with status 1).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0

# The program runs below a wrapper that writes how it ended ("signal N" or
# "exit N"), without core files; unlike a shell, it writes nothing on the screen.
ended=$tt_dir/ended
cat >"$tt_dir/ended_by.py" <<'PY'
import resource, subprocess, sys
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
status = subprocess.call(sys.argv[2:])
with open(sys.argv[1], "w") as out:
    out.write(f"signal {-status}\n" if status < 0 else f"exit {status}\n")
sys.exit(128 - status if status < 0 else status)
PY
wrapper=(python3 "$tt_dir/ended_by.py" "$ended")

# signal | how it ends the run: "unwinds" (the final screen stays) or "at-once"
signal_cases=(
  "TERM unwinds" "HUP unwinds" "INT unwinds" "USR1 unwinds" "USR2 unwinds" "ALRM unwinds"
  "VTALRM unwinds" "PROF unwinds" "STKFLT unwinds" "PWR unwinds" "IO unwinds"
  "QUIT unwinds" "ILL at-once" "ABRT at-once" "FPE at-once" "SEGV at-once" "BUS at-once"
  "SYS at-once" "TRAP at-once" "XCPU at-once"
)
for ((n = $(kill -l RTMIN); n <= $(kill -l RTMAX); n++)); do signal_cases+=("$(kill -l "$n") unwinds"); done

explanation_row='^Press \(◄─┘\) when ready \[\.\]$'
name_row='^Name Line \[Jo\.{28}\]$'

start_at_explanation() {
  tt_start "${wrapper[@]}" "$program" --printer "file:$tt_dir/letter.prn"
  tt_wait_row 23 'when ready'
}
start_editing() {
  start_at_name_line "${wrapper[@]}"
  tt_type Jo
  expect_name_field Jo
}

# check_signal WHERE SIGNAL HOW: the program at WHERE (explanation, editing)
# ended by SIGNAL as HOW says.
check_signal() {
  local where=$1 signal=$2 how=$3 row number
  number=$(kill -l "$signal")
  rm -f "$ended"
  if [[ $where == explanation ]]; then
    start_at_explanation
    row=$explanation_row
  else
    start_editing
    row=$name_row
  fi
  kill "-$signal" "$(program_pid)"
  expect_status $((128 + number)) "SIG$signal at the $where"
  [[ $(cat "$ended") == "signal $number" ]] || tt_fail "SIG$signal at the $where: the program ended by $(cat "$ended")"
  expect_terminal_back
  if [[ $how == unwinds ]]; then
    tt_wait_row 3 'ZEMLOR Talvorenquismeric Assistance'
    tt_wait_row 23 "$row"
  else
    ! tt_contains ZEMLOR || tt_fail "SIG$signal at the $where: the program's screen is left on the normal screen"
  fi
}

tried=()
for entry in "${signal_cases[@]}"; do
  read -r signal how <<<"$entry"
  check_signal editing "$signal" "$how"
  tried+=("$signal")
done
echo "ok: while editing, each of ${#tried[@]} signals ends the program by the signal with the terminal back:" \
  "${tried[*]}"

for entry in "USR1 unwinds" "SEGV at-once"; do
  read -r signal how <<<"$entry"
  check_signal explanation "$signal" "$how"
done
echo "ok: at the explanation, SIGUSR1 and SIGSEGV end the program by the signal with the terminal back"

start_editing
for signal in PIPE XFSZ; do kill "-$signal" "$(program_pid)"; done
tt_type e
expect_name_field Joe "after SIGPIPE and SIGXFSZ"
tt_keys C-c
expect_status 130 "Ctrl+C after SIGPIPE and SIGXFSZ"
expect_terminal_back
echo "ok: SIGPIPE and SIGXFSZ leave the program running"

echo "signals_e2e: ok"
