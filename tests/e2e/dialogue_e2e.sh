#!/usr/bin/env bash
# Whole runs of the program in a real terminal (tmux at 80 x 25), as a user
# starts it: the letter to a file and to a private spooler queue, a back-up
# run, Ctrl+C, the exit statuses, and the terminal left as it was.
#   dialogue_e2e.sh PROGRAM
set -euo pipefail

program=${1:?usage: dialogue_e2e.sh PROGRAM}
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/spooler_lib.sh"

letter_dated_today

# Types each field's text and Enter, waiting for each prompt first.
fill_form() {  # NAME ADDR1 ADDR2 ADDR3
  local prompt text
  for prompt in "Name Line" "Address Line 1" "Address Line 2" "Address Line 3"; do
    text=$1
    shift
    tt_wait_row 23 "^$prompt \[\.{30}\]"
    tt_wait_row 24 "Press ESC key to change or Up-Arrow to Backup"
    [[ -n $text ]] && tt_type "$text"
    tt_keys Enter
  done
}

expect_end_box() {
  tt_expect_rows 10 <<'ROWS'
                               ┌─────────────────┐
                               │   End Program   │
                               └─────────────────┘
ROWS
  tt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
}

# --- a typical run, the letter to a file ---
letter_file="$tt_dir/letter.prn"
tt_start "$program" --printer "file:$letter_file"
tt_wait_row 3 '^███▌║ {18}ZEMLOR Talvorenquismeric Assistance {16}║▐███$'
tt_wait_row 9 '^Talvorenquismeric prints a letter that you can send us to place your name$'
tt_wait_row 17 '^ {39}Thanks$'
tt_wait_row 23 '^Press \(◄─┘\) when ready \[\.\]$'
tt_keys Enter
tt_expect_rows 9 <<'ROWS'
           1. Name Line             [..............................]
           2. Address Line 1        [..............................]
           3. Address Line 2        [..............................]
           4. Address Line 3        [..............................]
ROWS
fill_form 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ''
tt_wait_row 23 '^Ready to Print Letter\? Y or N \[\.\]$'
tt_wait_row 24 '^ {20}Please make sure your printer is on \.\.\.$'
tt_type y
tt_wait_row 23 '^Ready to Print Letter\? Y or N \[Y\]$'
tt_keys Enter
expect_end_box
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the typical run did not end with status 0"
tt_wait_text "Letter written to $letter_file"
tt_expect_sane_tty
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$tt_dir/expected40"
cmp "$tt_dir/expected40" "$letter_file" || tt_fail "the letter file holds other bytes"
echo "ok: a typical run printed the 40-line letter to a file"

# --- the same run to a spooler queue ---
tt_start "$program" --printer cups:Q
tt_wait_row 23 'when ready'
tt_keys Enter
fill_form 'Jane Q. Public' '12 Orchard Lane' 'Apt 4' 'Springfield, IL 62701'
tt_wait_row 23 '^Ready to Print Letter'
tt_type y
tt_keys Enter
expect_end_box
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the spooler run did not end with status 0"
tt_wait_text "Letter sent to Q (job "
wait_for 30 test -f "$dir/received/job1.bin" || tt_fail "the socket printer received no job"
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Apt 4' 'Springfield, IL 62701' >"$tt_dir/expected41"
cmp "$tt_dir/expected41" "$dir/received/job1.bin" || tt_fail "the printer received other bytes"
tt_expect_sane_tty
echo "ok: a typical run printed the 41-line letter through the spooler"

# --- backing up: Address Line 1 to the Name Line (offered again) to the explanation, and back ---
tt_start "$program" --printer "file:$tt_dir/never.prn"
tt_wait_row 23 'when ready'
tt_keys Enter
tt_wait_row 23 '^Name Line \['
tt_type 'Ann'
tt_keys Enter
tt_wait_row 23 '^Address Line 1 \['
tt_keys Up
tt_wait_row 23 '^Name Line \[Ann\.{27}\]$'  # the name offered again
tt_wait_row 9 'Ann$'
tt_keys Up
tt_wait_row 9 '^Talvorenquismeric prints a letter'
tt_wait_row 23 'when ready'
tt_keys Enter
tt_expect_rows 9 <<'ROWS'
           1. Name Line                                          Ann
           2. Address Line 1        [..............................]
ROWS
tt_wait_row 23 '^Name Line \[Ann\.{27}\]$'
tt_keys End
tt_wait_row 23 '^Press END key again to End, space bar to continue \[\.\]$'
tt_keys End
expect_end_box
[[ $(tt_wait_exit) == 0 ]] || tt_fail "End twice did not end with status 0"
[[ ! -e $tt_dir/never.prn ]] || tt_fail "a letter was printed without the print answer"
tt_expect_sane_tty
echo "ok: backing up to the explanation and End twice"

# --- Ctrl+C ---
tt_start "$program" --printer "file:$tt_dir/never.prn"
tt_wait_row 23 'when ready'
tt_keys C-c
[[ $(tt_wait_exit) == 130 ]] || tt_fail "Ctrl+C did not end with status 130"
tt_expect_sane_tty
echo "ok: Ctrl+C ends with status 130"

# --- usage errors and no terminal ---
status=0
"$program" --bogus 2>"$tt_dir/err" </dev/null || status=$?
[[ $status == 2 ]] && grep -q "unknown option '--bogus'" "$tt_dir/err" || tt_fail "--bogus: status $status"
status=0
"$program" </dev/null >"$tt_dir/out" 2>"$tt_dir/err" || status=$?
[[ $status == 2 ]] && grep -qx "talvorenquismeric: needs an interactive terminal" "$tt_dir/err" ||
  tt_fail "no terminal: status $status, $(cat "$tt_dir/err")"
echo "ok: usage error and no terminal end with status 2"

echo "PASS: whole runs in a real terminal"
