#!/usr/bin/env bash
# A spooler that keeps talking, or tells of a job not this run's, cannot hold
# the program nor fool it: a fake spooler on a Unix socket (fake_spooler.py)
# plays its game with the look at the queue (before the form, and at the
# print) or with the letter's Print-Job: endless "100 Continue", one byte
# every 50 ms, an answer of 300,000 attributes and one that never ends. The
# look before the form ends within its 2 s, the print within its deadline (2 s
# here) and the look-up after it, Ctrl+C within a second, each with the margin
# of a busy machine, and the letter is kept each time. A job of another user
# under this run's job name is neither reported sent nor cancelled. A queue's
# name with control characters reaches the terminal escaped.
#   spooler_games_e2e.sh PROGRAM [names]
# With "names", only the queue's name with control characters.
set -euo pipefail

program=${1:?usage: spooler_games_e2e.sh PROGRAM [names]}
part=${2:-games}
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/faults_lib.sh"
test_need python3

fake_pid=
stop_fake() {
  [[ -z $fake_pid ]] && return
  test_end "$fake_pid"
  fake_pid=
}
test_on_exit stop_fake

bound_s=2  # the print's deadline, shortened for the test
look_limit_ms=$(promised_ms 2000)
print_limit_ms=$(promised_ms $((bound_s * 1000 + 1000)))  # the deadline and the look-up's second
stop_promise_ms=1000  # expect_stop adds the margin itself
stop_limit_ms=$(promised_ms "$stop_promise_ms")
fake_socket=$tt_dir/fake.sock
fake_log=$tt_dir/fake.log

start_fake() {  # start_fake GAME OPERATION [VARIABLE=VALUE...]
  stop_fake
  rm -f "$fake_socket" "$fake_socket.ready"
  : >"$fake_log"
  env "${@:3}" python3 "$here/fake_spooler.py" "$fake_socket" "$1" "$2" "$fake_log" &
  fake_pid=$!
  wait_for 10 test -f "$fake_socket.ready" || tt_fail "the fake spooler did not start"
}

# The program at its first screen: look_ms, from the start to "Press (◄─┘) when ready".
start_program() {
  local started
  started=$(now_ms)
  tt_start env CUPS_SERVER="$fake_socket" TALVO_PRINTER_TIMEOUT=$bound_s "$program" --printer cups:Q
  tt_wait_row 23 'when ready' 15
  look_ms=$(($(now_ms) - started))
}
answer_yes() {
  fill_to_print_question
  tt_type y
  tt_wait_row 23 '^Ready to Print Letter\? Y or N \[Y\]$'
}
# The answer Y, then the End Program box within SECONDS and a run that ends well.
print_to_the_end() {  # print_to_the_end WHAT SECONDS
  answer_yes
  tt_keys Enter
  tt_wait_text "End Program" "$2"
  local status
  status=$(tt_wait_exit)
  [[ $status == 0 ]] || tt_fail "$1: exit status $status"
}
kept='; the letter was kept in /.*/letter(-[0-9]+)?\.pdf$'

if [[ $part == games ]]; then
printf '%-9s  %-6s  %-22s  %8s  %s\n' game with outcome ms "the line after the run" >&2

# --- the games: the look before the form, then the print ---------------------
for game in continue trickle many huge; do
  for operation in look print; do
    start_fake "$game" "$operation"
    start_program
    ((look_ms <= look_limit_ms)) ||
      tt_fail "$game at the $operation: the first screen came $look_ms ms after the start, not within $look_limit_ms ms"
    answer_yes
    answered=$(now_ms)
    tt_keys Enter
    expect_fatal_report "Device Timeout" 15
    print_ms=$(($(now_ms) - answered))
    ((print_ms <= print_limit_ms)) ||
      tt_fail "$game at the $operation: Device Timeout came $print_ms ms after the answer, not within $print_limit_ms ms"
    expect_line_after "$game at the $operation" "^cups:Q: the spooler did not answer within $bound_s s$kept"
    printf '%-9s  %-6s  %-22s  %8s  %s\n' "$game" "$operation" "form shown" "$look_ms" "" >&2
    printf '%-9s  %-6s  %-22s  %8s  %s\n' "$game" "$operation" "Device Timeout" "$print_ms" \
      "cups:Q: the spooler did not answer within $bound_s s; kept" >&2
  done
done
echo "ok: endless 100 Continue, a trickle, 300,000 attributes and an endless answer: the form within" \
  "$look_limit_ms ms, Device Timeout within $print_limit_ms ms, the letter kept"

# --- Ctrl+C while the spooler talks on --------------------------------------
for game in continue trickle many huge; do
  start_fake "$game" print
  start_program
  answer_yes
  tt_keys Enter
  tt_wait_text "Printing Letter" 5
  sleep 0.5  # inside the game
  ! tt_exited || tt_fail "Ctrl+C, $game: the run ended before the stop"
  expect_stop "$stop_promise_ms" 130 tt_keys C-c
  expect_line_after "Ctrl+C, $game" "^cups:Q: stopped by Ctrl\+C before the letter was finished$kept"
  printf '%-9s  %-6s  %-22s  %8s  %s\n' "$game" print "Ctrl+C: STOP" "$stop_ms" "stopped by Ctrl+C; kept" >&2
done
echo "ok: Ctrl+C while the spooler talks on ends the run within $stop_limit_ms ms, the letter kept"

# --- another user's job under this run's name --------------------------------
# The Print-Job is never answered; the job list then shows mallory's job under
# this run's job name, printing (5) or waiting (3): it is not this run's.
for state in 5 3; do
  start_fake silent print JOB_STATE=$state
  start_program
  answer_yes
  tt_keys Enter
  expect_fatal_report "Device Timeout" 15
  expect_line_after "mallory's job in state $state" "^cups:Q: the spooler did not answer within $bound_s s$kept"
  grep -q '^request 10$' "$fake_log" || tt_fail "mallory's job in state $state: the job list was never asked for"
  ! grep -q '^cancel' "$fake_log" || tt_fail "mallory's job in state $state was cancelled: $(grep '^cancel' "$fake_log")"
  printf '%-9s  %-6s  %-22s  %8s  %s\n' "mallory" "$state" "Device Timeout" "" "not sent, nothing cancelled; kept" >&2
done
echo "ok: another user's job under this run's name is neither reported sent nor cancelled"

# --- a job list that ignores first-index ---------------------------------------
# The Print-Job is never answered; the jobs not completed are the same full page
# of this user's held jobs however far the listing asks: it goes on to the
# completed ones, where the letter's job is, printed.
start_fake silent print FULL_PAGES=1
start_program
print_to_the_end "a job list that ignores first-index" 15
expect_line_after "a job list that ignores first-index" '^Letter sent to Q \(job 5\)$'
listings=$(grep -c '^request 10$' "$fake_log")
((listings <= 3)) || tt_fail "a job list that ignores first-index was asked for $listings times"
printf '%-9s  %-6s  %-22s  %8s  %s\n' "pages" "same" "sent" "" "Letter sent to Q (job 5), $listings listings" >&2
echo "ok: a job list that repeats its page is read once more, the letter's job then found among the completed"
echo "PASS: a spooler that talks on or lies"
exit 0
fi

# --- a queue's name with control characters ----------------------------------
start_fake plain none PRINTER_NAME=$'Q\e]0;PWNED-TITLE\a\e[2J'
start_program
title_before=$(tt_format '#{pane_title}')
print_to_the_end "a name with control characters" 10
expect_line_after "a name with control characters" '^Letter sent to Q\\e\]0;PWNED-TITLE\\x07\\e\[2J \(job 5\)$'
[[ $(tt_format '#{pane_title}') == "$title_before" ]] ||
  tt_fail "a name with control characters changed the pane's title to \"$(tt_format '#{pane_title}')\""
echo "ok: a queue's name with control characters is shown escaped, the pane's title unchanged"
echo "PASS: a queue's name with control characters"
