#!/usr/bin/env bash
# A real graphical terminal: xterm on a private X server, keys typed as X key
# events, so the bytes are xterm's own. The key probe reads every editor key of
# the key table as the key it is, then one whole run of the program prints the
# letter to a file.
#   xterm_e2e.sh KEY_PROBE PROGRAM
set -euo pipefail

probe=${1:?usage: xterm_e2e.sh KEY_PROBE PROGRAM}
program=${2:?usage: xterm_e2e.sh KEY_PROBE PROGRAM}
here=$(dirname "$0")
source "$here/xterm_lib.sh"
source "$here/letter_lib.sh"

started_ms=$(now_ms)

# --- the keys: each one typed alone, and the probe's lines that it gave ---
results=$xt_dir/keys
xt_start -- "$probe" "$results"
wait_for 10 lines_reach 1 "$results" || xt_fail "the key probe did not start"
[[ $(xt_size_before) == "25 80" ]] || xt_fail "xterm opened at $(xt_size_before) (rows cols), not 25 80"

# expected | X key
key_cases=(
  "plain 97|a" "plain 90|Z" "plain 53|5" "plain 32|space" "plain 63|question" "plain 43|plus"
  "plain 130|eacute" "plain 164|ntilde"  # é and ñ: UTF-8 from xterm, code page 437 130 and 164
  "plain 13|Return" "plain 27|Escape" "plain 9|Tab" "scan 15|shift+Tab" "plain 8|BackSpace"
  "scan 72|Up" "scan 80|Down" "scan 75|Left" "scan 77|Right"
  "scan 71|Home" "scan 79|End" "scan 73|Prior" "scan 81|Next" "scan 82|Insert" "scan 83|Delete"
  "scan 117|ctrl+End"
  "scan 59|F1" "scan 60|F2" "scan 61|F3" "scan 62|F4" "scan 63|F5"
  "scan 64|F6" "scan 65|F7" "scan 66|F8" "scan 67|F9" "scan 68|F10"
  "scan 133|F11" "scan 134|F12" "scan 141|ctrl+Up"  # outside the table: keys of their own
  "plain 24|ctrl+x" "plain 1|ctrl+a"
  "plain 3|ctrl+c"                # last: it ends the probe
)
mismatches=()
for entry in "${key_cases[@]}"; do
  expected=${entry%%|*} key=${entry#*|}
  before=$(line_count "$results")
  xt_keys "$key"
  # A key the X keymap lacks (é, ñ) is typed by xdotool through a keycode it maps
  # for the moment; under load xterm may read the key before the new map and send
  # nothing. Such a key is typed once more; a wrong key is never retried.
  wait_for 3 lines_reach $((before + 1)) "$results" || { xt_keys "$key"; wait_for 5 lines_reach $((before + 1)) "$results"; } || true
  got=$(sed -n "$((before + 1)),\$p" "$results" | paste -sd';')
  [[ $got == "$expected" ]] || mismatches+=("$(printf '%-10s expected %-9s got %s' "$key" "$expected" "${got:-nothing}")")
done
if ((${#mismatches[@]})); then
  printf '  %s\n' "${mismatches[@]}" >&2
  xt_fail "${#mismatches[@]} of ${#key_cases[@]} keys from xterm decoded wrongly"
fi
status=$(xt_wait_exit)
[[ $status == 0 ]] || xt_fail "the key probe ended with status $status"
xt_expect_sane_tty
echo "ok: ${#key_cases[@]} keys from xterm read as the keys they are"

# --- a whole run: the letter to a file ---
letter_dated_today
letter_file=$xt_dir/letter.prn
xt_start -- "$program" --printer "file:$letter_file"
xt_wait_row 3 '^███▌║ {18}ZEMLOR Talvorenquismeric Assistance {16}║▐███$'
xt_wait_row 23 '^Press \(◄─┘\) when ready \[\.\]$'
type_the_address() {
  xt_keys Return
  local field
  for field in "Name Line|Jane Q. Public" "Address Line 1|12 Orchard Lane" "Address Line 2|Springfield, IL 62701" \
    "Address Line 3|"; do
    xt_wait_row 23 "^${field%%|*} \[\.{30}\]$"
    [[ -n ${field#*|} ]] && xt_type "${field#*|}"
    xt_keys Return
  done
  xt_wait_row 23 '^Ready to Print Letter\? Y or N \[\.\]$'
}
type_the_address
xt_keys y
xt_wait_row 23 '^Ready to Print Letter\? Y or N \[Y\]$'
xt_keys Return
xt_wait_row 11 '│   End Program   │'
status=$(xt_wait_exit)
[[ $status == 0 ]] || xt_fail "the run ended with status $status"
xt_expect_sane_tty
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$xt_dir/expected"
cmp "$xt_dir/expected" "$letter_file" || xt_fail "the letter file holds other bytes"
echo "ok: a whole run in xterm printed the letter to a file"

# --- the cursor at the first prompt -------------------------------------------
# What the program sends xterm, recorded by script(1) between the two: the
# normal shape (DECSCUSR 4, an underline) comes with the first screen, before
# any key, instead of xterm's own block.
typescript=$xt_dir/typescript
xt_start -- script -qefc "$(printf '%q ' "$program" --printer "file:$xt_dir/cursor.prn")" "$typescript"
xt_wait_row 23 '^Press \(◄─┘\) when ready \[\.\]$'
sent_underline() { grep -qaF $'\e[4 q' "$typescript"; }
wait_for 10 sent_underline || xt_fail "no underline cursor (ESC [ 4 q) was sent with the first prompt"
xt_keys Return
xt_wait_row 23 '^Name Line \[\.{30}\]$'
xt_keys ctrl+c
status=$(xt_wait_exit)
[[ $status == 130 ]] || xt_fail "Ctrl+C on the Name Line ended with status $status, not 130"
echo "ok: the first prompt in xterm shows the normal cursor, an underline (ESC [ 4 q)"
# The stop notice went onto the hint's row: nothing of the hint is left after it.
xt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
echo "ok: Ctrl+C on the Name Line in xterm leaves the stop notice alone on its row"

xt_start -- "$program" --printer "file:$xt_dir/cursor.prn"
xt_wait_row 23 '^Press \(◄─┘\) when ready \[\.\]$'
type_the_address
xt_keys ctrl+c
status=$(xt_wait_exit)
[[ $status == 130 ]] || xt_fail "Ctrl+C at the print question ended with status $status, not 130"
xt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
echo "ok: Ctrl+C at the print question in xterm leaves the stop notice alone on its row"

# --- a failed print keeps the letter -----------------------------------------
# /dev/full takes nothing: "Out of Paper" as before, then the letter kept as a
# PDF in the working directory, named whole on the line after the run.
test_need pdftotext
kept_dir=$xt_dir/kept
mkdir "$kept_dir"
cd "$kept_dir"  # the wrapper starts the program in the working directory
xt_start -- "$program" --printer file:/dev/full
cd - >/dev/null
xt_wait_row 23 '^Press \(◄─┘\) when ready \[\.\]$'
type_the_address
xt_keys y Return
status=$(xt_wait_exit)
[[ $status == 1 ]] || xt_fail "the print to /dev/full ended with status $status, not 1"
xt_wait_text "Out of Paper at address"
joined_screen() { xt_capture | sed 's/ *$//' | tr -d '\n'; }
kept_line="/dev/full: the disk is full; the letter was kept in $kept_dir/letter.pdf"
has_kept_line() { [[ $(joined_screen) == *"$kept_line"* ]]; }
wait_for 10 has_kept_line || xt_fail "no line \"$kept_line\" after the run"
text=$(pdftotext -layout "$kept_dir/letter.pdf" -) || xt_fail "the kept letter is no PDF that reads back"
for line in "$LETTER_DATE" '                    Jane Q. Public' '                    Springfield, IL 62701'; do
  grep -qxF -- "$line" <<<"$text" || xt_fail "the kept letter has no line '$line'"
done
echo "ok: a print to /dev/full in xterm: Out of Paper, status 1, and the letter kept in letter.pdf"

echo "PASS: xterm ($(($(now_ms) - started_ms)) ms)"
