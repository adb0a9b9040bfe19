#!/usr/bin/env bash
# Names that carry control characters never reach the terminal raw, in tmux:
# an argument in a refusal before the form and in a usage error, the terminal
# type from the environment, and a file name another user (nobody) planted,
# resolved on the line after the run. Each time the pane's title stays as it
# was, the rows above the line stay as they were, and the bytes the program
# wrote for the line are the escaped text, byte for byte.
#   escaped_names_e2e.sh PROGRAM
set -euo pipefail

program=$(realpath "${1:?usage: escaped_names_e2e.sh PROGRAM}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/faults_lib.sh"
test_on_exit 'tt_as_nobody rm -rf "$tt_dir/open/theirs" 2>/dev/null || true'

export CUPS_SERVER=$tt_dir/no-spooler.sock
title=$'\e]0;OWNED\a\e[2J\e[5;31mX'   # sets the title, clears the screen, blinks red
shown='\e]0;OWNED\x07\e[2J\e[5;31mX'  # the same as the program shows it

# The command waits for its go file, so that its output is recorded from the first byte.
start_recorded() {  # start_recorded COMMAND...
  rm -f "$tt_dir/go"
  tt_start bash -c 'until [[ -e $0 ]]; do sleep 0.02; done; exec "$@"' "$tt_dir/go" "$@"
  pane_title=$(tt_format '#{pane_title}')
  tt_record_output
  touch "$tt_dir/go"
}
recorded_ends_with() { [[ -f $tt_output ]] && cmp -s <(tail -c "$(wc -c <"$1")" "$tt_output") "$1"; }
# The recorded output ends with the LINEs, each ended as the terminal writes it;
# no raw title sequence anywhere; the pane's title as it was.
expect_recorded_end() {  # expect_recorded_end WHAT LINE...
  local what=$1
  shift
  printf '%s\r\n' "$@" >"$tt_dir/expected"
  wait_for 10 recorded_ends_with "$tt_dir/expected" ||
    tt_fail "$what: the output ends in $(tail -c 200 "$tt_output" | od -c | tail -n 8), not $(od -c "$tt_dir/expected")"
  ! grep -qaF $'\e]0;' "$tt_output" || tt_fail "$what: a raw title sequence reached the terminal"
  [[ $(tt_format '#{pane_title}') == "$pane_title" ]] || tt_fail "$what: the pane's title is now '$(tt_format '#{pane_title}')'"
}

# --- before the form: what the program writes is the line and nothing more ---
rule='is not a valid queue name (at most 127 bytes, without blanks, "/", "#" or "..")'
# argument | the lines expected, "|" between them
cases=(
  "--printer=cups:Q${title}|talvorenquismeric: cups:Q${shown}: \"Q${shown}\" $rule"
  "--printer=file:/nonexistent-talvo/${title}|talvorenquismeric: /nonexistent-talvo/${shown}: no such directory /nonexistent-talvo"
  "--colour${title}|talvorenquismeric: unknown option '--colour${shown}'|Try 'talvorenquismeric --help' for more information."
)
for entry in "${cases[@]}"; do
  IFS='|' read -ra fields <<<"$entry"
  argument=${fields[0]}
  lines=("${fields[@]:1}")
  start_recorded "$program" "$argument"
  expect_status 2 "$argument"
  expect_recorded_end "the argument '${argument%%$'\e'*}...'" "${lines[@]}"
  [[ $(tt_capture -J | sed '/^$/d') == "$(printf '%s\n' "${lines[@]}")" ]] ||
    tt_fail "the pane shows more than the line(s): $(tt_capture -J)"
  echo "ok: '${argument%%$'\e'*}' and a title sequence: ${lines[0]}"
done

# The terminal type, from the environment.
start_recorded env TERM="vt-${title}" "$program"
expect_status 2 "TERM with a title sequence"
expect_recorded_end "TERM" "talvorenquismeric: unknown terminal type 'vt-${shown}'"
echo "ok: TERM with a title sequence: talvorenquismeric: unknown terminal type 'vt-$shown'"

# --- a name planted by another user, resolved on the line after the run ---
tt_need_nobody
chmod 711 "$tt_dir"
mkdir -m 777 "$tt_dir/open"  # where nobody makes a directory of its own
theirs=$tt_dir/open/theirs
tt_as_nobody mkdir -m 755 "$theirs"
tt_as_nobody bash -c 'cd "$0" && : >"$1" && chmod 666 "$1" && ln -s "$1" out.txt' "$theirs" "$title"
start_at_print_question "$program" --printer "file:$theirs/out.txt"
pane_title=$(tt_format '#{pane_title}')
tt_record_output  # the line after the run comes after the print answer
tt_type y
tt_keys Enter
expect_status 0 "file: through nobody's link to a name with a title sequence"
expect_recorded_end "the planted name" "Letter written to $theirs/$shown"
# A line after the run longer than a row (the test's directory is named for
# its run) scrolls the screen up by the rows it takes beyond the last one.
line_after="Letter written to $theirs/$shown"
scrolled=$(((${#line_after} - 1) / 80))
tail -n +$((scrolled + 1)) <<'ROWS' | tt_expect_rows 1
███████████████████████████████████████████████████████████████████████████████
███▌╔═════════════════════════════════════════════════════════════════════╗▐███
███▌║                  ZEMLOR Talvorenquismeric Assistance                ║▐███
███▌╚═════════════════════════════════════════════════════════════════════╝▐███
███████████████████████████████████████████████████████████████████████████████




                               ┌─────────────────┐
                               │   End Program   │
                               └─────────────────┘
ROWS
tt_wait_row $((22 - scrolled)) '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
tt_wait_line "$line_after"
[[ -s $theirs/$title ]] || tt_fail "the letter did not go to the file the link names"
echo "ok: a file name nobody planted with a title sequence: \"Letter written to $theirs/$shown\", the screen above as it was"

echo "PASS: names with control characters shown escaped"
