# Helpers of the fault tests, on top of lib.sh (source that first):
#   expect_terminal_back           canonical mode with echo, the cursor shown, the
#                                  normal screen: the terminal as the command found it
#   tt_format FORMAT               a tmux format of the pane (#{cursor_flag}, ...)

tt_format() { tt_tmux display -p -t tt "$1"; }

expect_terminal_back() {
  tt_expect_sane_tty
  [[ $(tt_format '#{cursor_flag}') == 1 ]] || tt_fail "the cursor is left hidden"
  [[ $(tt_format '#{alternate_on}') == 0 ]] || tt_fail "still on the alternate screen"
}
