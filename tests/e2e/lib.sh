# Real-terminal tests in tmux: a private server (own socket, no config), one
# 80x25 window, TERM=xterm-256color and a UTF-8 locale. Source this file, then:
#
#   tt_start COMMAND [ARG...]   run COMMAND in a fresh pane inside a wrapper shell that
#                               records its exit status and `stty -a` afterwards
#   tt_start_in DIR COMMAND [ARG...]   the same, COMMAND started in DIR
#   tt_keys KEY...              tmux key names (Enter, Escape, Up, C-c, ...)
#   tt_type TEXT                literal text
#   tt_bytes HEX...             raw bytes, as the terminal would send them (1b 5b 41)
#   tt_wait_text TEXT [SECONDS]       until the screen contains TEXT (rows the terminal
#                               wrapped joined again)
#   tt_wait_row ROW REGEX [SECONDS]   until screen row ROW (1-25) matches REGEX
#   tt_wait_line LINE [SECONDS]       until a line of the screen, rows that the
#                               terminal wrapped joined again, is LINE (the line after the run)
#   tt_line_matching REGEX      the lines of the screen (rows wrapped joined again) that
#                               match REGEX; tt_has_line_matching REGEX, a condition: there is one
#   tt_expect_rows FIRST [SECONDS] < EXPECTED   until rows FIRST.. equal the lines given
#                               (a line may end in "|"; trailing blanks do not count)
#   tt_cursor                   "COL ROW" of the cursor, counted from 1
#   tt_command_pid              the command's process id, while it runs
#   tt_wait_exit [SECONDS]      the command's exit status, once it has ended
#   tt_expect_sane_tty          the terminal is back in canonical mode with echo
#   tt_resize COLS ROWS
#   tt_record_output            keeps what the command writes from now on, for
#   tt_bell_count               the beeps (BEL bytes) it has sent since
#   tt_need_nobody, tt_as_nobody COMMAND...   another user (nobody) for what a test plants
#                               or tries without the run's rights: as root through runuser,
#                               otherwise through sudo -n
#   tt_reachable_copy FILE      a copy of FILE that nobody can execute (the checkout may
#                               sit in a home directory that only its owner can enter)
#   wait_for SECONDS CONDITION..., now_ms   from poll.sh
#
# The script runs in a working directory of its own ($tt_work) with a home of
# its own ($HOME): a print that fails keeps its letter there, never in the
# checkout or the user's real home. (Give the scripts absolute paths.)
#
# Every wait is bounded (10 s unless given). On failure (tt_fail MESSAGE) the
# script prints "FAIL: MESSAGE" ("FAIL: $tt_context: MESSAGE" where the script
# sets tt_context: the case at hand), runs the function named in $tt_on_failure
# where the script sets one (the end of a log that tells why), prints the screen
# with the rows that differ, and exits 1. The tmux server is killed on every way
# out (test_run.sh: the marks, the watchdog, test_on_exit, test_end, test_pause;
# its socket and the directory carry the run's id).

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_run.sh"

test_need tmux

export LC_ALL=C.UTF-8  # tmux prints captured glyphs as UTF-8
tt_starts=0
tt_socket_name() { echo "talvo-e2e-$TALVO_TEST_RUN-$$-${RANDOM}-$tt_starts"; }
tt_socket=$(tt_socket_name)
tt_dir=$(test_tmpdir e2e)
tt_default_wait=10
tt_work=$tt_dir/work
mkdir -p "$tt_work" "$tt_dir/home"
export HOME=$tt_dir/home
cd "$tt_work"

tt_tmux() { tmux -L "$tt_socket" -f /dev/null "$@"; }

tt_kill_server() {
  timeout 5 tmux -L "$tt_socket" -f /dev/null kill-server 2>/dev/null || true
  rm -f "$(test_tmux_dir)/$tt_socket"  # tmux leaves its socket behind
}

tt_cleanup() {
  tt_kill_server
  rm -rf "$tt_dir"
}
test_on_exit tt_cleanup

tt_context= tt_on_failure=
tt_fail() {
  echo "FAIL: ${tt_context:+$tt_context: }$*" >&2
  if [[ -n $tt_on_failure ]]; then ("$tt_on_failure") || true; fi
  if tt_tmux has-session -t tt 2>/dev/null; then
    echo "--- the screen (cursor at $(tt_cursor)) ---" >&2
    tt_capture | nl -ba -w2 -s': ' | sed 's/$/|/' >&2
  fi
  exit 1
}

tt_as_nobody() {
  if (($(id -u) == 0)); then runuser -u nobody -- "$@"; else sudo -n -u nobody -- "$@"; fi
}
tt_need_nobody() {
  id nobody >/dev/null 2>&1 || tt_fail "needs the user nobody"
  tt_as_nobody true 2>/dev/null ||
    tt_fail "needs to run commands as nobody: run the tests as root, or with sudo that needs no password"
}
tt_reachable_copy() {
  mkdir -p "$tt_dir/reachable"
  chmod 711 "$tt_dir"
  chmod 755 "$tt_dir/reachable"
  cp "$1" "$tt_dir/reachable/"
  echo "$tt_dir/reachable/$(basename "$1")"
}
source "$(dirname "${BASH_SOURCE[0]}")/tty_record.sh"

tt_start() { tt_start_in "$PWD" "$@"; }
tt_start_in() {  # tt_start_in DIR COMMAND...
  local directory=$1
  shift
  [[ -d $directory ]] || tt_fail "no directory $directory to start $1 in"
  # Each start on a socket of its own: a new client could still reach the old
  # server on its way out ("server exited unexpectedly").
  tt_kill_server
  tt_starts=$((tt_starts + 1))
  tt_socket=$(tt_socket_name)
  rm -f "$tt_dir/status" "$tt_dir/stty"
  local command
  printf -v command '%q ' "$@"
  # The wrapper keeps the pane alive and silent after the command, so that what
  # the command left on the screen can still be read.
  local wrapper="cd $(printf %q "$directory"); export TERM=xterm-256color LC_ALL=C.UTF-8;
    ${command}; echo \$? > $tt_dir/status.tmp; stty -a > $tt_dir/stty 2>&1;
    mv $tt_dir/status.tmp $tt_dir/status; exec sleep 100000"
  # No status line: all 25 rows belong to the pane from the start.
  tt_tmux start-server \; set-option -g status off \; \
    new-session -d -s tt -x 80 -y 25 "bash --norc --noprofile -c $(printf %q "$wrapper")"
}

tt_keys() { tt_tmux send-keys -t tt "$@"; }
tt_type() { tt_tmux send-keys -t tt -l "$1"; }
tt_bytes() { tt_tmux send-keys -t tt -H "$@"; }
tt_resize() { tt_tmux resize-window -t tt -x "$1" -y "$2"; }

tt_output=$tt_dir/output
tt_record_output() { rm -f "$tt_output"; tt_tmux pipe-pane -t tt -o "cat >> $(printf %q "$tt_output")"; }
tt_bell_count() { if [[ -f $tt_output ]]; then tr -cd '\a' <"$tt_output" | wc -c; else echo 0; fi; }

# The screen as text; `tt_capture -e` keeps the attributes as escape sequences.
tt_capture() { tt_tmux capture-pane -t tt -p "$@"; }

tt_row() { tt_capture | sed -n "${1}p"; }

tt_cursor() {
  local x y
  read -r x y < <(tt_tmux display -p -t tt '#{cursor_x} #{cursor_y}')
  echo "$((x + 1)) $((y + 1))"
}

tt_contains() { tt_capture -J | grep -qF -- "$1"; }  # rows the terminal wrapped joined again
tt_wait_text() {
  wait_for "${2:-$tt_default_wait}" tt_contains "$1" || tt_fail "no \"$1\" on the screen"
}

tt_has_line() { tt_capture -J | sed 's/ *$//' | grep -qxF -- "$1"; }
tt_line_matching() { tt_capture -J | sed 's/ *$//' | grep -E -- "$1"; }
tt_has_line_matching() { tt_line_matching "$1" >/dev/null; }
tt_wait_line() {
  wait_for "${2:-$tt_default_wait}" tt_has_line "$1" || tt_fail "no line \"$1\" on the screen"
}

tt_row_matches() { [[ $(tt_row "$1") =~ $2 ]]; }
tt_wait_row() {
  wait_for "${3:-$tt_default_wait}" tt_row_matches "$1" "$2" ||
    tt_fail "row $1 does not match /$2/: \"$(tt_row "$1")\""
}

# Rows compare without their trailing blanks (tmux leaves them out of captures).
tt_trim_rows() { sed -e 's/|$//' -e 's/ *$//'; }

tt_rows_equal() {
  local first=$1 expected=$2 actual
  local last=$((first + $(wc -l <<<"$expected") - 1))
  actual=$(tt_capture | sed -n "${first},${last}p" | tt_trim_rows)
  [[ $actual == "$expected" ]]
}

tt_expect_rows() {
  local first=$1 seconds=${2:-$tt_default_wait} expected
  expected=$(tt_trim_rows)
  if ! wait_for "$seconds" tt_rows_equal "$first" "$expected"; then
    local row=$first line actual
    echo "--- rows that differ (expected, then actual) ---" >&2
    while IFS= read -r line; do
      actual=$(tt_row "$row" | tt_trim_rows)
      if [[ $actual != "$line" ]]; then
        printf '%2d  expected: %s|\n%2d  actual:   %s|\n' "$row" "$line" "$row" "$actual" >&2
      fi
      row=$((row + 1))
    done <<<"$expected"
    tt_fail "rows from $first differ"
  fi
}

# The process id of the command (the wrapper shell's only child).
tt_command_pid() {
  pgrep -P "$(tt_tmux display -p -t tt '#{pane_pid}')" || tt_fail "the command's process is not found"
}

tt_exited() { [[ -f $tt_dir/status ]]; }
tt_wait_exit() {
  wait_for "${1:-$tt_default_wait}" tt_exited || tt_fail "the command has not ended"
  cat "$tt_dir/status"
}

tt_expect_sane_tty() {
  local fault
  fault=$(tty_left_wrong "$tt_dir/stty")
  [[ -z $fault ]] || tt_fail "$fault"
}
