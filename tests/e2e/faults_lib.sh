# Helpers of the fault tests, on top of lib.sh (source that first):
#   start_fresh COMMAND [ARG...]   tt_start on a tmux socket of its own
#   expect_terminal_back           canonical mode with echo, the cursor shown, the
#                                  normal screen: the terminal as the command found it
#   tt_format FORMAT               a tmux format of the pane (#{cursor_flag}, ...)

tt_format() { tt_tmux display -p -t tt "$1"; }

# tt_start kills the previous server and at once starts the next on the same
# socket; under load the new client can still reach the old server on its way
# out ("server exited unexpectedly"). A socket of its own for each start.
fresh_starts=0
start_fresh() {
  tt_tmux kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$tt_socket"
  fresh_starts=$((fresh_starts + 1))
  tt_socket="talvo-e2e-$$-${RANDOM}-$fresh_starts"
  tt_start "$@"
}

expect_terminal_back() {
  tt_expect_sane_tty
  [[ $(tt_format '#{cursor_flag}') == 1 ]] || tt_fail "the cursor is left hidden"
  [[ $(tt_format '#{alternate_on}') == 0 ]] || tt_fail "still on the alternate screen"
}
