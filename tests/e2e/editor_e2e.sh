#!/usr/bin/env bash
# The field editor in a real terminal (tmux, 80x25): keys sent the way a
# terminal sends them, row 23, the cursor's place and visibility, the cursor
# shapes and the beep read back from the terminal, and each edit's results
# from the probe's results file.
#   editor_e2e.sh EDITOR_PROBE
probe=${1:?usage: editor_e2e.sh EDITOR_PROBE}
source "$(dirname "$0")/lib.sh"

results=$tt_dir/results
output=$tt_dir/output  # every byte the probe writes to the terminal

expect_field() {  # expect_field ROW23 COLUMN: row 23, and the cursor shown there
  tt_expect_rows 23 <<<"$1"
  local cursor
  cursor=$(tt_cursor)
  [[ $cursor == "$2 23" ]] || tt_fail "cursor at $cursor (column row), not in column $2 of row 23"
  [[ $(tt_tmux display -p -t tt '#{cursor_flag}') == 1 ]] || tt_fail "the cursor is hidden on row 23"
}

results_has_lines() { [[ -f $results && $(wc -l <"$results") -ge $1 ]]; }
expect_result() {  # expect_result N TEXT: line N of the results starts with TEXT
  wait_for 10 results_has_lines "$1" || tt_fail "no result $1; results: $(cat "$results" 2>/dev/null)"
  local line
  line=$(sed -n "$1p" "$results")
  [[ $line == "$2"* ]] || tt_fail "result $1 is \"$line\", expected \"$2...\""
}

count_in_output() { grep -o -- "$1" "$output" 2>/dev/null | wc -l; }
output_count_at_least() { (($(count_in_output "$1") >= $2)); }
expect_output_count() {  # expect_output_count PATTERN N: the terminal has received PATTERN N times
  wait_for 10 output_count_at_least "$1" "$2" ||
    tt_fail "the terminal got $(printf %q "$1") $(count_in_output "$1") times, not $2"
}
insert_shape=$'\e\[2 q'  # DECSCUSR steady block: the insert shape 4 to 12
normal_shape=$'\e\[4 q'  # steady underline: the normal shape 11 to 12
bell=$'\a'

tt_start "$probe" "$results" "Name,10,1"
tt_tmux pipe-pane -t tt -o "cat >> $(printf %q "$output")"

# --- edit 1: typing, cursor keys, deletion, insert mode -----------------------
expect_field 'Name [..........]' 7
tt_type abcd
expect_field 'Name [abcd......]' 11
tt_keys Left Left                 # ESC [ D
expect_field 'Name [abcd......]' 9
tt_keys BSpace                    # DEL (127): the character under the cursor goes
expect_field 'Name [abd.......]' 9
tt_keys DC                        # ESC [ 3 ~
expect_field 'Name [ab........]' 9
tt_keys IC                        # ESC [ 2 ~
expect_output_count "$insert_shape" 1
tt_type XY
expect_field 'Name [abXY......]' 11
tt_keys BTab                      # ESC [ Z: slot 1, insert mode off
expect_field 'Name [abXY......]' 7
expect_output_count "$normal_shape" 1
tt_type z                         # overwrites
expect_field 'Name [zbXY......]' 8
tt_keys Tab                       # after the last character
expect_field 'Name [zbXY......]' 11
tt_keys Left Left C-End           # ESC [ 1 ; 5 F: from the cursor to the end
expect_field 'Name [zb........]' 9
tt_keys Right                     # ESC [ C after the last character: refused
expect_output_count "$bell" 1
expect_field 'Name [zb........]' 9
tt_keys IC Home                   # ESC [ 1 ~: no meaning, but insert mode goes off
expect_output_count "$normal_shape" 2
expect_field 'Name [zb........]' 9
tt_bytes 08                       # Ctrl+H, the other Backspace: the last character goes
expect_field 'Name [z.........]' 8
tt_type b
tt_keys Enter
expect_result 1 'exit=1 answer=[zb] number=0 key=13 insert=0 shape=11-12'

# --- edit 2: Esc redraws the field empty; F1 ends the edit --------------------
expect_field 'Name [..........]' 7
tt_type hello
tt_keys Escape                    # a lone ESC, settled after a short wait
expect_field 'Name [..........]' 7
tt_type q
tt_keys Up Down                   # Up (ESC [ A) backs up at once
expect_result 2 'exit=2 answer=[ ] number=0'
expect_field 'Name [..........]' 7  # edit 3; the Down went to it and did nothing
tt_keys F1                        # ESC O P
expect_result 3 'exit=4 answer=[ ] number=59 key=59'

# --- edit 4: End asks, the space bar goes on, the other End spellings ---------
tt_type ab
tt_keys End                       # ESC [ 4 ~
tt_expect_rows 23 <<'EOF'
Press END key again to End, space bar to continue [.]
EOF
[[ $(tt_tmux display -p -t tt '#{cursor_flag}') == 0 ]] || tt_fail "the cursor shows while End waits"
tt_type ' '
expect_field 'Name [..........]' 7
for end_key in '1b 5b 46' '1b 4f 46'; do  # ESC [ F and ESC O F
  # shellcheck disable=SC2086
  tt_bytes $end_key
  tt_wait_row 23 '^Press END key again'
  tt_keys Left
  expect_field 'Name [..........]' 7
done
tt_keys End End
status=$(tt_wait_exit)
[[ $status == 0 ]] || tt_fail "End twice: exit status $status, not 0"
tt_wait_text "End Program"
expect_result 4 'end=STOP status=0'

# --- Ctrl+C stops the run -----------------------------------------------------
tt_start "$probe" "$results" "Name,10,1" "pre"
expect_field 'Name [pre.......]' 10
tt_keys C-c
status=$(tt_wait_exit)
[[ $status == 130 ]] || tt_fail "Ctrl+C: exit status $status, not 130"
expect_result 1 'end=STOP status=130'
tt_expect_sane_tty
echo "editor_e2e: ok"
