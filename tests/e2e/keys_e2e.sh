#!/usr/bin/env bash
# The keyboard through a real terminal (tmux, 80x25): the bytes that xterm,
# tmux and screen, the Linux console and rxvt send for the keys, and tmux's own
# key names, as the keys the probe reads; a lone Esc; unknown sequences
# swallowed; Ctrl+C ending the probe as a key (a device wait that Ctrl+C cuts
# short is faults_e2e.sh's).
#   keys_e2e.sh KEY_PROBE
probe=${1:?usage: keys_e2e.sh KEY_PROBE}
source "$(dirname "$0")/lib.sh"

results=$tt_dir/keys
read_lines=1  # the probe's "ready"

# Sends a key with `send...` and expects the probe's next lines to be `expected`
# ("plain N" or "scan N", lines separated by ";").
expect_lines() {
  local expected=$1
  shift
  local IFS=';'
  local -a wanted=($expected)
  unset IFS
  "$@"
  local until=$((read_lines + ${#wanted[@]}))
  wait_for 5 lines_reach "$until" "$results" || tt_fail "$* gave $(sed -n "$((read_lines + 1)),\$p" "$results" | paste -sd';'), not $expected"
  local got
  got=$(sed -n "$((read_lines + 1)),${until}p" "$results" | paste -sd';')
  [[ $got == "$expected" ]] || tt_fail "$* gave $got, not $expected"
  read_lines=$until
}

tt_start "$probe" "$results"
wait_for 10 lines_reach 1 "$results" || tt_fail "the probe did not start"

# expected | bytes the terminal sends
byte_cases=(
  "scan 72|1b 5b 41"             # Up, xterm normal cursor mode
  "scan 80|1b 4f 42"             # Down, application cursor mode
  "scan 75|1b 5b 44"             # Left
  "scan 77|1b 4f 43"             # Right
  "scan 71|1b 5b 48"             # Home: CSI H
  "scan 71|1b 4f 48"             # SS3 H
  "scan 71|1b 5b 31 7e"          # CSI 1 ~ (tmux, screen, Linux console)
  "scan 71|1b 5b 37 7e"          # CSI 7 ~ (rxvt)
  "scan 79|1b 5b 46"             # End: CSI F
  "scan 79|1b 4f 46"             # SS3 F
  "scan 79|1b 5b 34 7e"          # CSI 4 ~
  "scan 79|1b 5b 38 7e"          # CSI 8 ~ (rxvt)
  "scan 82|1b 5b 32 7e"          # Ins
  "scan 83|1b 5b 33 7e"          # Del
  "scan 73|1b 5b 35 7e"          # PgUp
  "scan 81|1b 5b 36 7e"          # PgDn
  "scan 59|1b 4f 50"             # F1: SS3 P
  "scan 62|1b 4f 53"             # F4: SS3 S
  "scan 59|1b 5b 31 31 7e"       # F1: CSI 11 ~ (rxvt)
  "scan 59|1b 5b 5b 41"          # F1: CSI [ A (Linux console)
  "scan 63|1b 5b 5b 45"          # F5: CSI [ E (Linux console)
  "scan 63|1b 5b 31 35 7e"       # F5
  "scan 64|1b 5b 31 37 7e"       # F6
  "scan 68|1b 5b 32 31 7e"       # F10
  "scan 15|1b 5b 5a"             # Shift+Tab
  "scan 117|1b 5b 31 3b 35 46"   # Ctrl+End: CSI 1 ; 5 F
  "scan 117|1b 5b 34 3b 35 7e"   # CSI 4 ; 5 ~
  "scan 117|1b 5b 38 5e"         # CSI 8 ^ (rxvt)
  "scan 72|1b 5b 31 3b 32 41"    # Shift+Up: the arrow
  "scan 16|1b 71"                # Alt+Q
  "scan 50|1b 6d"                # Alt+M
  "plain 13|0d"                  # Enter
  "plain 13|0a"                  # LF from some terminals
  "plain 9|09"                   # Tab
  "plain 8|7f"                   # Backspace as DEL
  "plain 8|08"                   # Backspace as BS
  "plain 26|1a"                  # Ctrl+Z: a key, not a stop
  "plain 17|11"                  # Ctrl+Q: a key, not flow control
  "plain 130|c3 a9"              # é in UTF-8
  "plain 130|65 cc 81"           # e and a combining acute: é
  "plain 101;plain 120|65 78"    # e waits for a mark, x lets it go
  "scan 133|1b 5b 32 33 7e"      # F11
  "scan 134|1b 5b 32 34 7e"      # F12
  "scan 141|1b 5b 31 3b 35 41"   # Ctrl+Up: its own key, no Up
  "scan 145|1b 5b 31 3b 35 42"   # Ctrl+Down
  "scan 152|1b 5b 31 3b 33 41"   # Alt+Up
  "scan 152|1b 1b 5b 41"         # Alt+Up as rxvt sends it
  "scan 165|1b 09"               # Alt+Tab (xterm's entry has no ESC Tab)
  "plain 120|1b 50 31 24 72 32 20 71 1b 5c 78"  # the cursor style answer swallowed, then "x"
  "plain 27|1b"                  # Esc alone, after the delay
  "plain 120|1b 5b 39 39 7e 78"  # an unknown sequence swallowed, then "x"
  "plain 120|1b 5b 3f 31 3b 32 63 78"  # a terminal's answer swallowed, then "x"
)
for entry in "${byte_cases[@]}"; do
  expect_lines "${entry%%|*}" tt_bytes ${entry#*|}
done

# expected | tmux key name: what tmux itself sends for the key
name_cases=(
  "scan 72|Up" "scan 80|Down" "scan 75|Left" "scan 77|Right" "scan 71|Home" "scan 79|End"
  "scan 82|IC" "scan 83|DC" "scan 73|PPage" "scan 81|NPage" "scan 59|F1" "scan 62|F4"
  "scan 63|F5" "scan 68|F10" "scan 15|BTab" "scan 117|C-End" "plain 13|Enter" "plain 9|Tab"
  "plain 8|BSpace" "plain 27|Escape" "scan 30|M-a" "plain 1|C-a"
)
for entry in "${name_cases[@]}"; do
  expect_lines "${entry%%|*}" tt_keys "${entry#*|}"
done

# Ctrl+C is a key (no signal), and it ends the probe.
expect_lines "plain 3" tt_keys C-c
status=$(tt_wait_exit)
[[ $status == 0 ]] || tt_fail "the probe ended with status $status"
tt_wait_row 23 '^plain 3$'  # the final screen stays
tt_expect_sane_tty

# The running terminal's own spellings from its terminfo entry: on the Linux
# console Shift+Tab is ESC Tab (kcbt).
rm -f "$results"
read_lines=1
tt_start env TERM=linux "$probe" "$results"
wait_for 10 lines_reach 1 "$results" || tt_fail "the probe did not start with TERM=linux"
expect_lines "scan 15" tt_bytes 1b 09
expect_lines "scan 59" tt_bytes 1b 5b 5b 41
expect_lines "plain 27" tt_bytes 1b
expect_lines "plain 3" tt_keys C-c
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the probe with TERM=linux did not end with status 0"
echo "keys_e2e: ok"
