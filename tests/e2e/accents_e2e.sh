#!/usr/bin/env bash
# Accented names in a real terminal (tmux at 80 x 25): typed in UTF-8, whole or
# pasted as a letter and a combining mark, shown in their slots, refused with the
# beep where code page 437 lacks them (and a mark typed after its letter), and
# printed as code page 437 bytes; under a plain-ASCII locale the screen shows
# stand-ins while the letter keeps them. Every step waits for what it needs (an
# echo, a beep), never for a time.
#   accents_e2e.sh PROGRAM
set -euo pipefail

program=${1:?usage: accents_e2e.sh PROGRAM}
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/letter_lib.sh"

letter_dated_today

bells_reach() { (($(tt_bell_count) >= $1)); }

# Waits for PROMPT's empty field on row 23, then sends the keys with COMMAND.
at_prompt() {  # PROMPT COMMAND...
  local prompt=$1
  shift
  tt_wait_row 23 "^$prompt \[\.{30}\]"
  "$@"
}

# --- a UTF-8 terminal ---
letter_file=$tt_dir/letter.prn
tt_start "$program" --printer "file:$letter_file"
tt_record_output
tt_wait_row 23 'when ready'
tt_keys Enter
at_prompt "Name Line" tt_type 'José Müller'
tt_wait_row 23 '^Name Line \[José Müller\.{19}\]$'
# Characters that code page 437 lacks: each beeps, and none is typed.
untypable=('€' 'Ł' 'ř' '日')
for character in "${untypable[@]}"; do
  bells_before=$(tt_bell_count)
  tt_type "$character"
  wait_for 5 bells_reach $((bells_before + 1)) || tt_fail "no beep for $character"
done
tt_wait_row 23 '^Name Line \[José Müller\.{19}\]$'
tt_keys Enter
tt_wait_row 9 'Name Line +José Müller$'
# "Zürich" with the u and its diaeresis apart, in one piece as a paste sends it.
at_prompt "Address Line 1" tt_bytes 5a 75 cc 88 72 69 63 68
tt_wait_row 23 '^Address Line 1 \[Zürich\.{24}\]$'
# A letter typed on its own is shown; a mark typed after it comes alone and is refused.
tt_type e
tt_wait_row 23 '^Address Line 1 \[Züriche\.{23}\]$'
tt_bytes cc 81
wait_for 5 bells_reach $((${#untypable[@]} + 1)) || tt_fail "no beep for a combining mark typed on its own"
tt_wait_row 23 '^Address Line 1 \[Züriche\.{23}\]$'
tt_keys BSpace
tt_wait_row 23 '^Address Line 1 \[Zürich\.{24}\]$'
tt_keys Enter
at_prompt "Address Line 2" tt_type 'Straße 5'
tt_keys Enter
at_prompt "Address Line 3" tt_keys Enter
tt_wait_row 23 '^Ready to Print Letter\? Y or N \[\.\]$'
tt_type y
tt_keys Enter
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the run did not end with status 0"
tt_expect_sane_tty
letter_bytes $'Jos\x82 M\x81ller' $'Z\x81rich' $'Stra\xe1e 5' >"$tt_dir/expected"
cmp "$tt_dir/expected" "$letter_file" || tt_fail "the letter file holds other bytes: $(od -c "$letter_file" | head -20)"
echo "ok: José Müller, Zürich (decomposed) and Straße typed in UTF-8 are printed as code page 437; €, Ł, ř, 日 and a lone mark beep"

# --- a plain-ASCII locale: stand-ins on the screen, the real letters kept ---
letter_file=$tt_dir/ascii.prn
tt_start env LC_ALL=C "$program" --printer "file:$letter_file"
tt_wait_row 23 'when ready'
tt_keys Enter
at_prompt "Name Line" tt_type 'José Müller'
tt_wait_row 23 '^Name Line \[Jose Muller\.{19}\]$'
tt_keys Enter
at_prompt "Address Line 1" tt_type 'a'
tt_keys Enter
at_prompt "Address Line 2" tt_type 'b'
tt_keys Enter
at_prompt "Address Line 3" tt_keys Enter
tt_wait_row 23 '^Ready to Print Letter'
tt_type y
tt_keys Enter
[[ $(tt_wait_exit) == 0 ]] || tt_fail "the ASCII run did not end with status 0"
letter_bytes $'Jos\x82 M\x81ller' 'a' 'b' >"$tt_dir/expected"
cmp "$tt_dir/expected" "$letter_file" || tt_fail "the ASCII run's letter holds other bytes"
echo "ok: under LC_ALL=C the field shows Jose Muller and the letter keeps José Müller"

echo "PASS: accented names in a real terminal"
