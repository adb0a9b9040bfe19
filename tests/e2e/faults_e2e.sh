#!/usr/bin/env bash
# Stops, resizes and bad terminal input in a real terminal (tmux, 80x25): every
# way the program ends leaves the terminal in canonical mode with echo, its
# cursor shown and the normal screen back (the signals that end it have their
# own table, signals_e2e.sh); a stop gives the terminal back until the
# program continues; a resize keeps the edit; odd keys and a long paste leave
# the field as it should be and the program responsive; the key probe shows
# the 15-key type-ahead itself, and a device wait stopped by the keyboard, the
# signals and a hang-up.
#   faults_e2e.sh PROGRAM KEY_PROBE
set -euo pipefail

program=${1:?usage: faults_e2e.sh PROGRAM KEY_PROBE}
key_probe=${2:?usage: faults_e2e.sh PROGRAM KEY_PROBE}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/faults_lib.sh"

# --- a stop and a continuation ----------------------------------------------
# A shell with job control: the program in a process group of its own in the
# foreground (without one, the kernel discards a stop). Stops are not waited for.
cat >"$tt_dir/job_shell.py" <<'EOF'
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
try:
    os.setpgid(pid, pid)
except OSError:
    pass  # the child has already done it
while True:
    _, status = os.waitpid(pid, 0)
    if os.WIFEXITED(status) or os.WIFSIGNALED(status):
        break
os.tcsetpgrp(0, os.getpgrp())
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
EOF
process_state() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null; }
is_stopped() { [[ $(process_state "$1") == T ]]; }
is_running() { [[ $(process_state "$1") =~ ^[RS]$ ]]; }

start_at_name_line python3 "$tt_dir/job_shell.py"
pane_tty=$(tt_format '#{pane_tty}')
tt_type Jo
tt_keys Left IC  # insert mode on the "o": the cursor shape changes
tt_wait_row 23 '^Name Line \[Jo\.{28}\]$'
pid=$(program_pid)
test_pause "$pid" TSTP
wait_for 10 is_stopped "$pid" || tt_fail "SIGTSTP did not stop the program"
modes=$(stty -a -F "$pane_tty")
[[ $modes =~ (^|[[:space:]])icanon([[:space:]]|$) && $modes =~ (^|[[:space:]])echo([[:space:]]|$) ]] ||
  tt_fail "while stopped the terminal is not in canonical mode with echo: $modes"
[[ $(tt_format '#{alternate_on} #{cursor_flag}') == "0 1" ]] ||
  tt_fail "while stopped: alternate screen and cursor flag $(tt_format '#{alternate_on} #{cursor_flag}')"
! tt_contains "Name Line" || tt_fail "the program's screen is still shown while it is stopped"
test_resume "$pid"
wait_for 10 is_running "$pid" || tt_fail "SIGCONT did not continue the program"
tt_wait_row 23 '^Name Line \[Jo\.{28}\]$'  # the screen painted again
tt_wait_row 3 'ZEMLOR Talvorenquismeric Assistance'
[[ $(tt_format '#{alternate_on}') == 1 ]] || tt_fail "not back on the alternate screen after SIGCONT"
tt_type e  # raw mode again: the key acts at once, unechoed, still in insert mode
tt_wait_row 23 '^Name Line \[Jeo\.{27}\]$'
[[ $(tt_cursor) == "14 23" ]] || tt_fail "after the stop the cursor is at $(tt_cursor), not on the \"o\""
tt_keys C-c
expect_status 130 "Ctrl+C after a stop"
expect_terminal_back
echo "ok: SIGTSTP gives the terminal back while stopped, SIGCONT paints the screen again"

# Without job control (the pane's shell) the kernel discards the stop: the
# program goes on at once, its screen painted again.
start_at_name_line
tt_type Jo
expect_name_field Jo
kill -TSTP "$(program_pid)"
tt_type e  # handled after the signal
expect_name_field Joe
tt_wait_row 3 'ZEMLOR Talvorenquismeric Assistance'
tt_wait_row 9 '^ {11}1\. Name Line {13}\[\.{30}\]$'
tt_keys C-c
expect_status 130 "Ctrl+C after a discarded stop"
expect_terminal_back
echo "ok: a stop without job control leaves the program running with its screen"

# --- resizing during an edit --------------------------------------------------
start_at_name_line
tt_type Jo
tt_resize 100 30
expect_name_field Jo
tt_wait_row 3 '^███▌║ {18}ZEMLOR Talvorenquismeric Assistance {16}║▐███$'
tt_resize 60 20
tt_wait_row 1 '^Please enlarge the window to 80 x 25 \(it is 60 x 20\) *$'
tt_resize 80 25
expect_name_field Jo
kill -WINCH "$(program_pid)"  # a size change to the same size
tt_type e
expect_name_field Joe
tt_wait_row 9 '^ {11}1\. Name Line {13}\[\.{30}\]$'
tt_keys C-c
expect_status 130 "Ctrl+C after resizing"
expect_terminal_back
echo "ok: resizing keeps the field and its text, the screen painted again"

# The program held back until let_go (10 s at most, then status 124), so that
# the window can be set and the output recorded from its first byte.
start_held() {
  rm -f "$tt_dir/go"
  tt_start bash -c 'for ((i = 0; i < 500; i++)); do
      [[ -e $0 ]] && exec "$1" --printer "file:$2"; sleep 0.02
    done; exit 124' "$tt_dir/go" "$program" "$tt_dir/letter.prn"
}
let_go() { touch "$tt_dir/go"; }

# --- too small a window --------------------------------------------------------
# The notice says the size the window has; the terminal is asked once to make
# room, keeping a dimension it already has (tmux ignores the request); keys
# typed meanwhile stay out of the hidden field, while Ctrl+C and End twice
# still end the run.
resize_requests() {  # the requests sent so far, ESC written as "ESC"
  grep -aoE $'\e\\[8;[0-9]+;[0-9]+t' "$tt_output" | sed 's/\x1b/ESC/' | paste -sd' '
}
expect_resize_requests() {  # expect_resize_requests EXPECTED
  [[ $(resize_requests) == "$1" ]] || tt_fail "resize requests sent: \"$(resize_requests)\", not \"$1\""
}

start_held
tt_resize 100 20
tt_record_output
let_go
tt_wait_row 1 '^Please enlarge the window to 80 x 25 \(it is 100 x 20\) *$'
tt_type XYZ  # at the ready prompt, which takes any key
tt_resize 80 25
tt_wait_row 3 'ZEMLOR Talvorenquismeric Assistance'
tt_wait_row 23 '^Press \(◄─┘\) when ready \[\.\]$'
expect_resize_requests "ESC[8;25;100t"
tt_keys C-c
expect_status 130 "Ctrl+C after starting small"
expect_terminal_back
echo "ok: a window of 100 x 20 at the start shows the notice with its size, asks for 100 x 25," \
  "and the keys typed meanwhile do not reach the ready prompt"

start_at_name_line
tt_type Jo
expect_name_field Jo
tt_record_output
tt_resize 80 24
tt_wait_row 1 '^Please enlarge the window to 80 x 25 \(it is 80 x 24\) *$'
tt_wait_row 2 '^Ctrl\+C ends *$'
tt_type XYZ
tt_keys Left BSpace Enter Escape F1 Up
tt_resize 80 25
expect_name_field Jo "keys typed while the window was 80 x 24"
tt_resize 80 24
tt_wait_row 1 '^Please enlarge the window to 80 x 25 \(it is 80 x 24\) *$'
tt_resize 80 25
expect_name_field Jo
expect_resize_requests "ESC[8;25;80t"  # asked once a run
tt_resize 80 24
tt_wait_row 1 'Please enlarge the window'
tt_keys C-c
expect_status 130 "Ctrl+C at 80 x 24"
expect_terminal_back
# What the user saw stays: the notice and, below it, the stop line; nothing of
# the 25 rows of the form is drawn into the 24 of the window.
expect_hidden_end() {  # expect_hidden_end ROW_3_REGEX WHAT
  tt_wait_row 1 '^Please enlarge the window to 80 x 25 \(it is 80 x 24\)$'
  tt_wait_row 2 '^Ctrl\+C ends$'
  tt_wait_row 3 "$1"
  [[ -z $(tt_capture | sed -n '4,$p' | tr -d ' \n') ]] || tt_fail "$2: more than the notice is left on the screen"
  [[ $(tt_cursor) == "1 4" ]] || tt_fail "$2: the cursor is left at $(tt_cursor), not at column 1 of row 4"
}
expect_hidden_end '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$' "Ctrl+C at 80 x 24"
echo "ok: at 80 x 24 the notice says so, the terminal is asked once for 80 x 25," \
  "keys typed meanwhile stay out of the field, and Ctrl+C stops, leaving the notice and the stop line"

# A signal while the screen is hidden leaves the notice alone: no stop line,
# only the report of the pane's shell on the killed command below it.
start_at_name_line
tt_resize 80 24
tt_wait_row 1 'Please enlarge the window'
terminate
expect_status 143 "SIGTERM at 80 x 24"
expect_terminal_back
expect_hidden_end '^Terminated$' "SIGTERM at 80 x 24"
echo "ok: SIGTERM at 80 x 24 leaves the notice alone"

# End waits for a screen the user can see: at 80 x 24 it is kept out like the
# other keys, and the screen comes back as it was once the window fits.
bytes_read() { sed -n 's/^rchar: //p' "/proc/$1/io"; }
start_at_name_line
pid=$(tt_command_pid)
tt_resize 80 24
tt_wait_row 1 'Please enlarge the window'
before=$(bytes_read "$pid")
tt_type X
tt_keys End
tt_type X
tt_keys End
read_them() { (($(bytes_read "$pid") >= before + 8)); }
wait_for 10 read_them || tt_fail "the program did not read the keys typed at 80 x 24"
tt_resize 80 25
expect_name_field "" "End, End at 80 x 24, then 80 x 25"
tt_wait_row 24 'Press ESC key to change or Up-Arrow to Backup'
[[ ! -f $tt_dir/status ]] || tt_fail "End, End at 80 x 24 ended the run"
tt_keys End
tt_wait_row 23 'Press END key again'
tt_keys End
expect_status 0 "End twice at 80 x 25"
tt_wait_text "End Program"
expect_terminal_back
echo "ok: End twice at 80 x 24 does nothing; at 80 x 25 the screen is back as it was and End asks, then ends"

# --- Ctrl+C leaves a clean stop row ------------------------------------------------
# The notice goes onto the hint's row, 24, below the field: nothing of the hint
# is left after it, and the two line ends after it move the screen up two rows.
start_at_name_line
tt_keys C-c
expect_status 130 "Ctrl+C on the Name Line"
tt_wait_row 21 '^Name Line \[\.{30}\]$'
tt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
expect_terminal_back
start_at_print_question "$program" --printer "file:$tt_dir/letter.prn"
tt_keys C-c
expect_status 130 "Ctrl+C at the print question"
tt_wait_row 21 '^Ready to Print Letter\? Y or N \[\.\]$'
tt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
expect_terminal_back
echo "ok: Ctrl+C on the Name Line and at the print question leaves the stop notice alone on its row"

# --- the cursor the user had ----------------------------------------------------
# The program asks the terminal for its cursor shape once at the start, without
# waiting; the answer comes with the keys and never reaches a field. A run that
# changed the shape puts the reported one back when it ends or stops, or the
# terminal's default (ESC [ 0 SP q) where no answer came (tmux gives none, so the
# tests type the answer a terminal would give).
last_cursor_style() { grep -aoE $'\e\\[[0-9]+ q' "$tt_output" | tail -1 | sed 's/\x1b/ESC/'; }
last_cursor_style_is() { [[ $(last_cursor_style) == "$1" ]]; }
expect_last_cursor_style() {  # expect_last_cursor_style STYLE WHAT
  wait_for 10 last_cursor_style_is "$1" || tt_fail "$2: the last cursor style sent is \"$(last_cursor_style)\", not \"$1\""
}
style_query_count() { grep -aoF $'\eP$q q\e\\' "$tt_output" | wc -l; }
blinking_bar_answer=(1b 50 31 24 72 35 20 71 1b 5c)  # ESC P 1 $ r 5 SP q ESC \

start_at_name_line
tt_record_output
tt_keys IC
expect_last_cursor_style "ESC[2 q" "Ins"
tt_keys C-c
expect_status 130 "Ctrl+C in insert mode"
expect_last_cursor_style "ESC[0 q" "Ctrl+C in insert mode without an answer"
expect_terminal_back

start_held
tt_record_output
let_go
tt_wait_row 23 'when ready'
expect_last_cursor_style "ESC[4 q" "the ready prompt"  # the normal shape, an underline, from the start
(($(style_query_count) == 1)) || tt_fail "the cursor shape was asked for $(style_query_count) times, not once"
tt_keys Enter
tt_wait_row 23 '^Name Line \[\.{30}\]$'
tt_type J
tt_bytes "${blinking_bar_answer[@]}"
tt_type o
expect_name_field Jo "the terminal's answer between two keys"
tt_keys IC
expect_last_cursor_style "ESC[2 q" "Ins"
tt_keys C-c
expect_status 130 "Ctrl+C in insert mode"
expect_last_cursor_style "ESC[5 q" "Ctrl+C in insert mode after the answer"
expect_terminal_back

start_at_name_line python3 "$tt_dir/job_shell.py"
tt_record_output
tt_bytes "${blinking_bar_answer[@]}"
tt_type Jo
expect_name_field Jo
tt_keys IC
expect_last_cursor_style "ESC[2 q" "Ins"
pid=$(program_pid)
test_pause "$pid" TSTP
wait_for 10 is_stopped "$pid" || tt_fail "SIGTSTP did not stop the program"
expect_last_cursor_style "ESC[5 q" "while stopped"
test_resume "$pid"
expect_last_cursor_style "ESC[2 q" "after SIGCONT, in insert mode"
tt_keys C-c
expect_status 130 "Ctrl+C after a stop"
expect_last_cursor_style "ESC[5 q" "Ctrl+C after a stop"
echo "ok: the cursor shape is asked for once; the terminal's answer reaches no field and its shape is put" \
  "back at the end and during a stop, the default where no answer came"

# --- no terminal, no terminal type -------------------------------------------
# expected status | message | command run in the pane
terminal_cases=(
  "2|talvorenquismeric: needs an interactive terminal|\"\$0\" </dev/null"
  "2|talvorenquismeric: needs an interactive terminal|\"\$0\" >/dev/null"
  "2|talvorenquismeric: TERM is not set|unset TERM; exec \"\$0\""
  "2|talvorenquismeric: TERM is not set|TERM= exec \"\$0\""
  "2|talvorenquismeric: terminal type 'dumb' cannot move the cursor|TERM=dumb exec \"\$0\""
)
for entry in "${terminal_cases[@]}"; do
  IFS='|' read -r status message command <<<"$entry"
  tt_start bash -c "$command" "$program"
  expect_status "$status" "$command"
  tt_wait_row 1 "^$message\$"
  expect_terminal_back
  echo "ok: $command: \"$message\", status $status"
done

# --- characters the field cannot take and sequences no key sends ------------
start_at_name_line
tt_record_output
# what | bytes the terminal sends
ignored_cases=(
  "a broken UTF-8 character|c3 c3"
  "a lone continuation byte|80"
  "a byte that starts no UTF-8 character|ff"
  "an unknown CSI sequence|1b 5b 39 39 7e"
  "a terminal's answer to a query|1b 5b 3f 31 3b 32 63"
  "the start of a bracketed paste|1b 5b 32 30 30 7e"
  "an unknown SS3 sequence|1b 4f 7a"
  "an overlong sequence|1b 5b 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 38 39 41"
)
typed=a
tt_type a
for entry in "${ignored_cases[@]}"; do
  tt_bytes ${entry#*|}
  tt_type b
  typed+=b
  expect_name_field "$typed" "${entry%%|*}"
done
(($(tt_bell_count) == 0)) || tt_fail "ignored keys beeped $(tt_bell_count) times"
echo "ok: ${#ignored_cases[@]} kinds of bytes that are no key for the field leave it as it was, without a beep"

# --- 10,000 characters pasted into a field ---------------------------------
tt_keys Escape
expect_name_field ''
paste=$(printf 'x%.0s' $(seq 10000))
pasted_at=$(now_ms)
tt_type "$paste"
expect_name_field "$(printf 'x%.0s' $(seq 30))"
# F1 asks for the field again, empty, once every key before it has been handled
# or dropped. (Not Esc: an Esc just before the next text would make Alt+T of its "T".)
field_emptied_by_f1() {
  tt_keys F1
  local until=$(($(now_ms) + 250))
  until tt_row_matches 23 '^Name Line \[\.{30}\]$'; do
    (($(now_ms) < until)) || return 1
    sleep 0.02
  done
}
wait_for 30 field_emptied_by_f1 || tt_fail "no answer to F1 30 s after the paste"
recovery_ms=$(($(now_ms) - pasted_at))
((recovery_ms < 10000)) || tt_fail "the program answered a key only $recovery_ms ms after the paste"
(($(tt_bell_count) > 0)) || tt_fail "no beep for the characters that did not fit"
echo "ok: after 10,000 pasted characters the field holds 30, $(tt_bell_count) beeps," \
  "and the program answers a key again $recovery_ms ms after the paste"

# A paste that fits (more keys than the type-ahead holds) loses nothing.
text='The quick brown fox jumps over'
tt_type "$text"
expect_name_field "$text"
echo "ok: 30 characters pasted at once all reach the field"

# A paste 16 characters longer than the field: each refusal rings the bell at
# once and holds nothing up, so a Backspace typed 0.2 s later is echoed at
# once. (The bound: 300 ms, plus 1,000 ms for a busy machine.)
echo_bound_ms=1300
tt_keys Escape
expect_name_field ''
bells_before=$(tt_bell_count)
tt_type "${text}0123456789ABCDEF"
expect_name_field "$text"
sleep 0.2
typed_at=$(now_ms)
tt_keys BSpace
expect_name_field "${text:0:29}" "Backspace after a paste of 46 characters"
echo_ms=$(($(now_ms) - typed_at))
((echo_ms <= echo_bound_ms)) || tt_fail "Backspace after the paste was echoed after $echo_ms ms, not within $echo_bound_ms ms"
bells_reach_16() { (($(tt_bell_count) - bells_before == 16)); }
wait_for 5 bells_reach_16 || tt_fail "$(($(tt_bell_count) - bells_before)) beeps for the 16 characters that did not fit"
echo "ok: 46 characters pasted into the 30 of the field: 16 beeps, and Backspace 0.2 s later echoed in $echo_ms ms"

# Ctrl+C within a paste that beeps is seen at once.
tt_type "$paste"
interrupted_at=$(now_ms)
tt_keys C-c
expect_status 130 "Ctrl+C after a paste"
echo "ok: Ctrl+C after a 10,000-character paste stops the run $(($(now_ms) - interrupted_at)) ms later"
tt_capture | grep -qE '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}' || tt_fail "no stop notice after Ctrl+C"
expect_terminal_back

# --- the type-ahead, through the key probe -----------------------------------
# The probe reports each key.
results=$tt_dir/keys
tt_start "$key_probe" "$results"
wait_for 10 lines_reach 1 "$results" || tt_fail "the key probe did not start"
reported=1
expect_reports() {  # expect_reports WHAT LINE...: the probe's next lines
  local what=$1
  shift
  local until=$((reported + $#))
  wait_for 10 lines_reach "$until" "$results" ||
    tt_fail "$what: the probe reported $(($(line_count "$results") - reported)) lines, not $#"
  local got expected
  got=$(sed -n "$((reported + 1)),${until}p" "$results")
  expected=$(printf '%s\n' "$@")
  [[ $got == "$expected" ]] || tt_fail "$what: the probe reported $(paste -sd' ' <<<"$got")"
  reported=$until
}
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abde  # 40 keys, none of the probe's commands
plain_keys() { local text=$1 i; for ((i = 0; i < ${#text}; i++)); do printf 'plain %d\n' "'${text:i:1}"; done; }
mapfile -t all_letters < <(plain_keys "$letters")
mapfile -t first_fifteen < <(plain_keys "${letters:0:15}")

tt_type "$letters"
expect_reports "40 keys at once" "${all_letters[@]}"
echo "ok: outside a device wait no key is lost"
tt_keys C-c
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the key probe did not end on Ctrl+C"

# --- a device wait, through the key probe -------------------------------------
# "f" waits up to 10 s for room in a FIFO nobody reads, as a printer port waits
# for its device. Ctrl+C, a signal from outside and a terminal that hangs up each
# stop it within a second; a resize does not, and keys typed meanwhile keep 15.
fifo=$tt_dir/fifo
mkfifo "$fifo"
start_device_wait() {
  rm -f "$results"
  reported=0
  tt_start "$key_probe" "$results" "$fifo"
  expect_reports "the probe's start" ready
  tt_type f
  expect_reports "the device wait" "plain 102" "device waits"
}
stop_within_a_second() {  # stop_within_a_second WHAT SENT_AT_MS
  local took=$(($(now_ms) - $2))
  ((took <= $(promised_ms 1000))) || tt_fail "$1 stopped the device wait only after $took ms"
  stop_times+=("$1 $took ms")
}
stop_times=()

start_device_wait
tt_resize 100 30
tt_resize 80 25
tt_type "$letters"
sent_at=$(now_ms)
tt_keys C-c
expect_reports "Ctrl+C during a device wait" "device stop 0" "${first_fifteen[@]}"
stop_within_a_second "Ctrl+C (behind 40 keys and a resize)" "$sent_at"
tt_type f
expect_reports "a second device wait" "plain 102" "device waits"
sent_at=$(now_ms)
tt_keys C-c
expect_reports "Ctrl+C during a second device wait" "device stop 0"
stop_within_a_second "Ctrl+C" "$sent_at"
tt_keys C-c
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the key probe did not end on Ctrl+C after a device wait"
expect_terminal_back

for entry in "TERM 15" "HUP 1" "INT 2"; do
  read -r name number <<<"$entry"
  start_device_wait
  sent_at=$(now_ms)
  kill "-$name" "$(program_pid)"
  expect_reports "SIG$name during a device wait" "device stop $number"
  stop_within_a_second "SIG$name" "$sent_at"
  expect_status $((128 + number)) "SIG$name during a device wait"
  expect_terminal_back
done

# The terminal goes away: the probe hears it (SIGHUP, or the end of its input)
# and ends instead of waiting out its bound.
start_device_wait
pid=$(program_pid)
sent_at=$(now_ms)
tt_kill_server
gone() { [[ $(process_state "$pid") =~ ^Z?$ ]]; }  # a zombie waits for a reaper: ended
wait_for 5 gone || tt_fail "the probe still runs after its terminal went away"
expect_reports "a hang-up during a device wait" "device stop 1"
stop_within_a_second "the terminal hanging up" "$sent_at"
echo "ok: a device wait is stopped by $(printf '%s, ' "${stop_times[@]}" | sed 's/, $//')"

echo "faults_e2e: ok"
