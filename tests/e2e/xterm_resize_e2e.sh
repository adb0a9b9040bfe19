#!/usr/bin/env bash
# The usual 80 x 24 window in xterm: where window operations are allowed the
# program asks for 80 x 25 and its screen appears; where they are not, the
# notice says the size the window has, until the user enlarges it.
#   xterm_resize_e2e.sh PROGRAM
set -euo pipefail

program=${1:?usage: xterm_resize_e2e.sh PROGRAM}
here=$(dirname "$0")
source "$here/xterm_lib.sh"

expect_first_screen() {
  xt_wait_row 3 '^███▌║ {18}ZEMLOR Talvorenquismeric Assistance {16}║▐███$'
  xt_wait_row 9 '^Talvorenquismeric prints a letter that you can send us to place your name$'
  xt_wait_row 23 '^Press \(◄─┘\) when ready \[\.\]$'
}

expect_ctrl_c_end() {
  xt_keys ctrl+c
  local status
  status=$(xt_wait_exit)
  [[ $status == 130 ]] || xt_fail "Ctrl+C ended the run with status $status, not 130"
  xt_expect_sane_tty
}

# --- window operations allowed: the program resizes the window itself ---
xt_start -geometry 80x24 -xrm 'XTerm*allowWindowOps: true' -- "$program" --printer "file:$xt_dir/never.prn"
[[ $(xt_size_before) == "24 80" ]] || xt_fail "xterm opened at $(xt_size_before) (rows cols), not 24 80"
xt_wait_size 80 25
expect_first_screen
expect_ctrl_c_end
grep -q 'rows 25; columns 80;' "$xt_dir/stty" || xt_fail "the terminal inside is not 80 x 25: $(cat "$xt_dir/stty")"
echo "ok: at 80 x 24 with window operations allowed, xterm is asked for 80 x 25 and the screen appears"

# --- window operations refused: the notice with the size, until the user enlarges ---
xt_start -geometry 80x24 -xrm 'XTerm*allowWindowOps: false' -- "$program" --printer "file:$xt_dir/never.prn"
xt_wait_text "Please enlarge the window to 80 x 25 (it is 80 x 24)"
xt_wait_row 2 '^Ctrl\+C ends$'
xt_size_is 80 24 || xt_fail "the window changed to $(xt_size) although window operations are refused"
# End, End meanwhile: kept out like every key but Ctrl+C, so nothing ends unseen.
bytes_read() { sed -n 's/^rchar: //p' "/proc/$1/io"; }
shell=$(pgrep -P "$xt_xterm_pid" | head -n 1)  # xterm's shell, whose child is the program
pid=$(pgrep -P "$shell" | head -n 1)
[[ -n $pid ]] || xt_fail "the program's process is not found"
before=$(bytes_read "$pid")
xt_keys End End
read_them() { (($(bytes_read "$pid") >= before + 6)); }
wait_for 10 read_them || xt_fail "the program did not read End, End at 80 x 24"
xt_resize 80 25
xt_wait_size 80 25
expect_first_screen
[[ ! -f $xt_dir/status ]] || xt_fail "End, End at 80 x 24 ended the run"
xt_keys End
xt_wait_row 23 'Press END key again'
xt_keys End
status=$(xt_wait_exit)
[[ $status == 0 ]] || xt_fail "End, End at 80 x 25 ended the run with status $status, not 0"
xt_wait_text "End Program"
echo "ok: with window operations refused, the notice names 80 x 24 and says Ctrl+C ends until the window" \
  "is enlarged; End, End meanwhile does nothing, and asks once the screen is back"

echo "PASS: the 80 x 24 window in xterm"
