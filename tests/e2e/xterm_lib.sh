# Real-terminal tests in xterm: a private X server (Xvfb on a free display, no
# window manager), one xterm at a time with a fixed font (6x13 misc-fixed),
# TERM=xterm-256color, a UTF-8 locale and resources that leave nothing to the
# user's settings. Keys are real X key events (the XTEST extension, through
# xdotool), so the bytes the program reads are xterm's own. Source this file, then:
#
#   xt_start [-geometry COLSxROWS] [-xrm RESOURCE]... -- COMMAND [ARG...]
#                               run COMMAND in a fresh xterm (80x25 unless given) inside a
#                               wrapper shell that records `stty size` before it and its exit
#                               status and `stty -a` after it; xterm stays open afterwards
#   xt_keys KEY...              X key names, one event each (Return, Escape, shift+Tab,
#                               ctrl+End, F1, Prior, eacute, ctrl+c)
#   xt_type TEXT                literal text
#   xt_capture                  the screen as text, one line per row (xterm's print-immediate)
#   xt_wait_text TEXT [SECONDS]       until the screen contains TEXT
#   xt_wait_row ROW REGEX [SECONDS]   until screen row ROW (1-25) matches REGEX
#   xt_size                     "COLS ROWS" of the text area, from the window's pixels
#   xt_wait_size COLS ROWS [SECONDS]  until the text area has that size
#   xt_size_before              "ROWS COLS" as `stty size` saw it before the command
#   xt_resize COLS ROWS         resizes the window, as a user dragging its corner would
#   xt_wait_exit [SECONDS]      the command's exit status, once it has ended
#   xt_expect_sane_tty          the terminal is back in canonical mode with echo
#   xt_fail MESSAGE             prints MESSAGE and the screen, exits 1
#   wait_for SECONDS CONDITION..., now_ms   from poll.sh
#
# Every wait is bounded (10 s unless given). Where X or xterm cannot start, the
# script says so and exits 1: never a silent pass. Xvfb and xterm are stopped on
# every way out (test_run.sh: the marks, the watchdog, test_on_exit, test_end).

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/test_run.sh"
source "$(dirname "${BASH_SOURCE[0]}")/tty_record.sh"

test_need Xvfb xterm xdotool

export LC_ALL=C.UTF-8
xt_dir=$(test_tmpdir xterm)
xt_default_wait=10
xt_xvfb_pid=""
xt_xterm_pid=""
xt_window=""
xt_starts=0
# The font's cell and xterm's inner border, in pixels: the text area's size in
# characters follows from the window's.
xt_font='-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1'
xt_cell_width=6
xt_cell_height=13
xt_border=2

xt_stop() { [[ -z $1 ]] || test_end "$1"; }

xt_cleanup() {
  xt_stop "$xt_xterm_pid"
  xt_stop "$xt_xvfb_pid"
  rm -rf "$xt_dir"
}
test_on_exit xt_cleanup

xt_fail() {
  echo "FAIL: $*" >&2
  if [[ -n $xt_window ]] && kill -0 "$xt_xterm_pid" 2>/dev/null; then
    local screen
    if screen=$(xt_capture 2>/dev/null); then
      echo "--- the screen ($(xt_size 2>/dev/null || echo "size unknown")) ---" >&2
      nl -ba -w2 -s': ' <<<"$screen" | sed 's/$/|/' >&2
    fi
  fi
  [[ -s $xt_dir/xterm.err ]] && { echo "--- xterm's messages ---" >&2; cat "$xt_dir/xterm.err" >&2; }
  exit 1
}

# --- the X server: Xvfb picks a free display itself and writes its number ---
# Until Xvfb has written its display's number, or has ended.
xt_display_settled() { grep -q '^[0-9]' "$xt_dir/display" || ! kill -0 "$xt_xvfb_pid" 2>/dev/null; }
xt_start_x() {
  local number_file=$xt_dir/display
  : >"$number_file"
  # A screen large enough for any window the tests ask for; no listening on TCP.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >"$xt_dir/xvfb.log" 2>&1 &
  xt_xvfb_pid=$!
  wait_for 10 xt_display_settled || true
  if ! grep -q '^[0-9]' "$number_file"; then
    echo "FAIL: the X server (Xvfb) did not start; its messages:" >&2
    cat "$xt_dir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=:$(head -n1 "$number_file")
  # No resources from the server, the user's files or the environment.
  export XENVIRONMENT=/dev/null XUSERFILESEARCHPATH=/dev/null/%N
  unset XAPPLRESDIR
}
xt_start_x

# Resources that make xterm's bytes and screen the same on every machine. The
# print-immediate action, bound to Ctrl+Shift+F12, writes the current screen as
# plain text into files named xt_dir/screens/shot<time>.
xt_resources=(
  'XTerm*termName: xterm-256color'
  'XTerm*metaSendsEscape: true'
  'XTerm*backarrowKey: false'           # Backspace sends DEL
  'XTerm*backarrowKeyIsErase: false'
  'XTerm*ptyInitialErase: false'
  'XTerm*deleteIsDEL: false'            # Del sends CSI 3 ~
  'XTerm*oldXtermFKeys: false'
  'XTerm*sunKeyboard: false'
  'XTerm*allowSendEvents: false'        # only real key events count
  'XTerm*saveLines: 0'
  'XTerm*scrollBar: false'
  'XTerm*cursorBlink: false'
  'XTerm*bellIsUrgent: false'
  'XTerm*printOptsImmediate: 1'         # the screen being shown, normal or alternate
  'XTerm*printModeImmediate: 0'         # text only, no attributes
  "XTerm*printFileImmediate: $xt_dir/screens/shot"
  'XTerm*VT100.translations: #override Ctrl Shift <Key>F12: print-immediate()'
)

xt_start() {
  local geometry=80x25 extra=()
  while (($#)); do
    case $1 in
      -geometry) geometry=$2; shift 2 ;;
      -xrm) extra+=(-xrm "$2"); shift 2 ;;
      --) shift; break ;;
      *) xt_fail "xt_start: unknown argument $1" ;;
    esac
  done
  xt_stop "$xt_xterm_pid"
  xt_starts=$((xt_starts + 1))
  rm -rf "$xt_dir/status" "$xt_dir/stty" "$xt_dir/size_before" "$xt_dir/screens"
  mkdir -p "$xt_dir/screens"
  local command
  printf -v command '%q ' "$@"
  local wrapper="cd $(printf %q "$PWD"); export TERM=xterm-256color LC_ALL=C.UTF-8;
    stty size > $xt_dir/size_before; ${command}; echo \$? > $xt_dir/status.tmp;
    stty -a > $xt_dir/stty 2>&1; mv $xt_dir/status.tmp $xt_dir/status; exec sleep 100000"
  local resources=() resource name="talvo-xterm-$xt_starts"
  for resource in "${xt_resources[@]}"; do resources+=(-xrm "$resource"); done
  xterm -name "$name" -geometry "$geometry" -fn "$xt_font" -b "$xt_border" -u8 \
    "${resources[@]}" "${extra[@]}" -e bash --norc --noprofile -c "$wrapper" 2>"$xt_dir/xterm.err" &
  xt_xterm_pid=$!
  xt_window=$(timeout "$xt_default_wait" xdotool search --sync --onlyvisible --classname "$name" 2>/dev/null | head -n1) ||
    true
  [[ -n $xt_window ]] || xt_fail "the xterm window did not appear within ${xt_default_wait} s"
  # No window manager: the keyboard goes to the window given the focus.
  timeout "$xt_default_wait" xdotool windowfocus --sync "$xt_window" || xt_fail "the xterm window cannot take the focus"
  wait_for "$xt_default_wait" test -s "$xt_dir/size_before" || xt_fail "the command did not start in xterm"
}

xt_keys() {
  local key
  for key in "$@"; do xdotool key "$key"; done
}
xt_type() { xdotool type --delay 20 -- "$1"; }

xt_shot_ready() {  # a screen file that is complete: not empty, and its size holds still
  local shot size
  shot=$(ls "$xt_dir/screens" 2>/dev/null | head -n1)
  [[ -n $shot ]] || return 1
  size=$(stat -c %s "$xt_dir/screens/$shot")
  ((size > 0)) || return 1
  sleep 0.03
  [[ $(stat -c %s "$xt_dir/screens/$shot") == "$size" ]] || return 1
  xt_shot=$xt_dir/screens/$shot
}
xt_capture() {
  rm -f "$xt_dir"/screens/*
  xdotool key ctrl+shift+F12
  wait_for 5 xt_shot_ready || { echo "xterm wrote no screen" >&2; return 1; }
  cat "$xt_shot"
  rm -f "$xt_shot"
}

xt_row() { xt_capture | sed -n "${1}p"; }

xt_contains() { xt_capture | grep -qF -- "$1"; }
xt_wait_text() {
  wait_for "${2:-$xt_default_wait}" xt_contains "$1" || xt_fail "no \"$1\" on the screen"
}

xt_row_matches() { [[ $(xt_row "$1") =~ $2 ]]; }
xt_wait_row() {
  wait_for "${3:-$xt_default_wait}" xt_row_matches "$1" "$2" ||
    xt_fail "row $1 does not match /$2/: \"$(xt_row "$1")\""
}

xt_size() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$xt_window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  echo "$(((WIDTH - 2 * xt_border) / xt_cell_width)) $(((HEIGHT - 2 * xt_border) / xt_cell_height))"
}
xt_size_is() { [[ $(xt_size) == "$1 $2" ]]; }
xt_wait_size() {
  wait_for "${3:-$xt_default_wait}" xt_size_is "$1" "$2" ||
    xt_fail "the text area is $(xt_size), not $1 $2"
}
xt_size_before() { cat "$xt_dir/size_before"; }
# --usehints: the size counts in xterm's resize steps, that is in characters.
xt_resize() { xdotool windowsize --usehints "$xt_window" "$1" "$2"; }

xt_exited() { [[ -f $xt_dir/status ]]; }
xt_wait_exit() {
  wait_for "${1:-$xt_default_wait}" xt_exited || xt_fail "the command has not ended"
  cat "$xt_dir/status"
}

xt_expect_sane_tty() {
  local fault
  fault=$(tty_left_wrong "$xt_dir/stty")
  [[ -z $fault ]] || xt_fail "$fault"
}
