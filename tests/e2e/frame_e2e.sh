#!/usr/bin/env bash
# The title frame and the End Program box in a real terminal (tmux, 80x25):
# the frame at start, the notice while the window is too small, End leading to
# the End Program box and the stop notice, the final screen left in place with
# the terminal back in its own modes; a SIGTERM from outside; an unknown
# terminal type; the terminal's terminfo entry read once at the start.
#   frame_e2e.sh BINARY
binary=${1:?usage: frame_e2e.sh BINARY}
source "$(dirname "$0")/lib.sh"

expect_frame() {
  tt_expect_rows 1 <<'EOF'
███████████████████████████████████████████████████████████████████████████████ |
███▌╔═════════════════════════════════════════════════════════════════════╗▐███ |
███▌║                  ZEMLOR Talvorenquismeric Assistance                ║▐███ |
███▌╚═════════════════════════════════════════════════════════════════════╝▐███ |
███████████████████████████████████████████████████████████████████████████████ |
EOF
}

expect_end_box() {
  tt_expect_rows 6 <<'EOF'
                                                                                |
                                                                                |
                                                                                |
                                                                                |
                               ┌─────────────────┐                              |
                               │   End Program   │                              |
                               └─────────────────┘                              |
EOF
}

# --- a normal run -----------------------------------------------------------
tt_start "$binary"
expect_frame
title_row=$(tt_row 3)
[[ ${title_row:23:35} == "ZEMLOR Talvorenquismeric Assistance" ]] ||
  tt_fail "the title does not start in column 24"

# Too small a window shows a notice; the screen comes back once it fits.
tt_resize 70 20
tt_wait_row 1 '^Please enlarge the window to 80 x 25 \(it is 70 x 20\) *$'
tt_wait_row 2 '^Ctrl\+C ends *$'
tt_resize 80 25
expect_frame

# End ends the run (confirmed by a second End where the field editor asks).
end_or_confirmation() { tt_contains "End Program" || tt_contains "Press END key again"; }
tt_keys End
wait_for 10 end_or_confirmation || tt_fail "End led neither to the End Program box nor to its confirmation"
if ! tt_contains "End Program"; then tt_keys End; fi
status=$(tt_wait_exit)
[[ $status == 0 ]] || tt_fail "exit status $status, not 0"

# The final screen stays at its rows on the normal screen, the cursor below it.
expect_frame
expect_end_box
tt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
tt_expect_rows 23 <<'EOF'
                                                                                |
                                                                                |
                                                                                |
EOF
[[ $(tt_cursor) == "1 24" ]] || tt_fail "cursor at $(tt_cursor), not at column 1 of row 24"
[[ $(tt_tmux display -p -t tt '#{alternate_on}') == 0 ]] || tt_fail "still on the alternate screen"
tt_expect_sane_tty

# --- SIGTERM from outside ---------------------------------------------------
tt_start "$binary"
expect_frame
kill -TERM "$(tt_command_pid)"
status=$(tt_wait_exit)
[[ $status == 143 ]] || tt_fail "exit status $status after SIGTERM, not 143"
expect_frame
tt_expect_sane_tty

# --- a terminal type without a terminfo entry ---------------------------------
tt_start env TERM=no-such-terminal "$binary"
status=$(tt_wait_exit)
[[ $status == 2 ]] || tt_fail "exit status $status for an unknown terminal type, not 2"
tt_wait_row 1 "^talvorenquismeric: unknown terminal type 'no-such-terminal'$"
tt_expect_sane_tty

# --- the terminfo entry, read once ---------------------------------------------
# The check that the terminal can show the screen and curses share one reading
# of the entry: one successful open of the file named after TERM.
test_need strace
opens=$tt_dir/openat
# (The leak check of a sanitizer build cannot run under ptrace: off for this run.)
tt_start env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -qq -e trace=openat -o "$opens" "$binary"
expect_frame
tt_keys C-c
status=$(tt_wait_exit)
[[ $status == 130 ]] || tt_fail "exit status $status under strace, not 130"
terminfo_opens=$(grep -cE '"[^"]*/xterm-256color", [^)]*\) = [0-9]+$' "$opens" || true)
((terminfo_opens == 1)) ||
  tt_fail "the terminfo entry was opened $terminfo_opens times, not once: $(grep -F xterm-256color "$opens")"
echo "ok: a start opens the terminfo entry once"

# --- the locale ----------------------------------------------------------------
# A UTF-8 locale named but not installed (as ssh forwards LANG to a server that
# lacks it): the glyphs all the same. No locale at all: inside tmux the terminal
# is not asked (tmux draws by its client's locale), and the stand-ins stay, as
# with an explicit C.
missing_locale=xx_XX.UTF-8
[[ $(LC_ALL=$missing_locale locale charmap 2>/dev/null) != UTF-8 ]] ||
  tt_fail "the locale $missing_locale is installed here: the test needs one that is not"
expect_ascii_frame() {
  tt_expect_rows 1 <<'EOF'
############################################################################### |
####+=====================================================================+#### |
####|                  ZEMLOR Talvorenquismeric Assistance                |#### |
####+=====================================================================+#### |
############################################################################### |
EOF
}
# The variables set, separated by "|"; the others are unset.
for setting in "LANG=$missing_locale" "LC_CTYPE=$missing_locale|LANG=C" "LC_ALL=$missing_locale|LANG=C" "" "LANG=C"; do
  IFS='|' read -r -a variables <<<"$setting"
  tt_start env -u LC_ALL -u LC_CTYPE -u LANG "${variables[@]}" "$binary"
  if [[ $setting == LANG=C || -z $setting ]]; then expect_ascii_frame; else expect_frame; fi
  tt_keys C-c
  status=$(tt_wait_exit)
  [[ $status == 130 ]] || tt_fail "${setting:-no locale}: exit status $status after Ctrl+C, not 130"
  tt_expect_sane_tty
  echo "ok: ${setting:-no locale} in tmux: the frame as expected"
done

echo "frame_e2e: ok"
