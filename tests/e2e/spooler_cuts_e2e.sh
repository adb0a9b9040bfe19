#!/usr/bin/env bash
# The connection to the spooler broken, hung or silenced at each step of a
# letter: a relay between the print probe and a private spooler shuts the
# connection down (the spooler gone), freezes it (the spooler hangs), mutes the
# answers (the spooler takes all and its answers are lost) or holds them back
# for a moment, once it has forwarded a given number of the client's bytes: in
# the look-up of the queue and at its end, in the Print-Job's request before
# the letter, at the letter's start, half way through it, before its last
# byte and after it.
#
# Each case gives its report within the bound of 2 s (TALVO_PRINTER_TIMEOUT)
# and one second more. Afterwards the spooler holds no job that waits, and the
# report is true either way: "Letter sent" exactly when the printer got the
# letter, once and whole; a failure exactly when it got nothing. A held
# instance of the queue shows the job that waits cancelled.
#   spooler_cuts_e2e.sh PRINT_PROBE
set -euo pipefail

probe=${1:?usage: spooler_cuts_e2e.sh PRINT_PROBE}
source "$(dirname "$0")/spooler_lib.sh"

bound=2
limit_ms=$(promised_ms $((bound * 1000 + 1000)))  # the bound and the look-up's second, with room

print_through_relay() {  # print_through_relay DESTINATION: sets report, note, status, elapsed
  local start
  start=$(now_ms)
  status=0
  report=$(TALVO_PRINTER_TIMEOUT=$bound CUPS_SERVER=$relay_socket "$probe" --printer "$1" \
    'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ' ' 2>"$dir/note") || status=$?
  elapsed=$(($(now_ms) - start))
  note=$(<"$dir/note")
}
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$dir/letter"
printed() { compgen -G "$dir/received/job*.bin" >/dev/null; }

# Where the requests of a whole letter start in the client's bytes: the
# queue's look-up on a connection of its own (the first), then the Print-Job
# with the letter at its end on the next one. (A third asks after the queue
# before the letter's last byte, a fourth looks the job up when no answer
# comes: they always go through.)
start_relay pass 0
print_through_relay cups:Q
[[ $status == 0 && $report =~ ^Letter\ sent\ to\ Q ]] || fail "through the relay: $status \"$report\""
wait_for 10 grep -q '^end 2 ' "$relay_log" || fail "the relay did not see the Print-Job's connection end"
stop "$relay_pid"
requests_on() { awk -v n="$1" '$1 == "request" && $2 == n {print $3}' "$relay_log"; }
sent_on() { awk -v n="$1" '$1 == "end" && $2 == n {print $3}' "$relay_log"; }
[[ $(requests_on 1) == 0 && $(requests_on 2) == 0 ]] ||
  fail "the look-up and the Print-Job did not each have a connection of their own: $(tr '\n' ' ' <"$relay_log")"
look_total=$(sent_on 1)
total=$(sent_on 2)
wait_for 30 printed || fail "the letter through the relay was not printed"
cmp -s "$dir/letter" "$dir/received/job1.bin" || fail "the letter through the relay came out other than whole"
rm -f "$dir/received/job1.bin"
letter_start=$((total - $(wc -c <"$dir/letter")))
((letter_start > 0)) || fail "the letter does not end the Print-Job ($letter_start)"

points=(look-up look-up-end request letter-start letter last-byte end)
# Each cut point: the connection it is made on, and after how many bytes.
declare -A cuts=(
  [look-up]="1 100"
  [look-up-end]="1 $look_total"
  [request]="2 100"
  [letter-start]="2 $letter_start"
  [letter]="2 $(((letter_start + total) / 2))"
  [last-byte]="2 $((total - 1))"
  [end]="2 $total"
)

# What each case must report where the outcome is settled: the spooler took
# the whole letter (sent), or never had it (a failure). A connection shut
# early may be made again by libcups, which then sends the request once more:
# either outcome, as long as it is the truth.
expected() {  # expected MODE POINT
  case $1:$2 in
    hold=*) echo sent ;;
    mute:look-up* | freeze:look-up*) echo "Device Timeout" ;;
    mute:*) echo sent ;;
    freeze:end | shut:end) echo sent ;;
    freeze:*) echo "Device Timeout" ;;
    shut:letter* | shut:last-byte) echo "Device Fault" ;;
    *) echo either ;;
  esac
}

# After the case, with the relay gone: the truth of the report, and nothing
# left waiting in the spooler.
check_outcome() {  # check_outcome WHAT
  stop "$relay_pid"
  if [[ $status == 0 ]]; then
    [[ $report =~ ^Letter\ sent\ to\ Q\ \(job\ [0-9]+\)$ ]] || fail "$1: status 0 and \"$report\""
    wait_for 30 printed || fail "$1: \"$report\" but nothing was printed"
    local received=("$dir"/received/job*.bin)
    ((${#received[@]} == 1)) && cmp -s "$dir/letter" "${received[0]}" ||
      fail "$1: \"$report\" but the letter did not come out once and whole"
  else
    [[ $status == 1 && $report =~ ^Device\ (Fault|Timeout|Unavailable)$ ]] || fail "$1: status $status and \"$report\""
    [[ $note =~ ^cups:Q(/held)?:\  ]] || fail "$1: the line after the run is \"$note\""
  fi
  wait_for 20 no_job_pending Q || fail "$1: the spooler still holds a job: $(lpstat -W not-completed -o Q)"
  if [[ $status != 0 ]]; then
    sleep 0.3  # a job the spooler would print has reached the printer by now
    ! printed || fail "$1: \"$report\" but the printer received the letter"
  fi
  rm -f "$dir/received"/job*.bin
  left=$(lpstat -W not-completed -o Q | wc -l)
}

printf '%-9s  %-12s  %-18s  %6s  %-9s  %s\n' mode cut report ms "jobs left" "the line after the run" >&2
for mode in shut freeze mute hold=0.5; do
  for point in "${points[@]}"; do
    read -r which count <<<"${cuts[$point]}"
    start_relay "$mode" "$count" "$which"
    print_through_relay cups:Q
    relay_cut || fail "$mode $point: the relay never made its cut (at $count bytes of connection $which)"
    ((elapsed <= limit_ms)) || fail "$mode $point: the report came after $elapsed ms, not within $limit_ms ms"
    want=$(expected "$mode" "$point")
    case $want in
      sent) [[ $status == 0 ]] || fail "$mode $point: \"$report\" ($note), not sent" ;;
      either) ;;
      *) [[ $report == "$want" ]] || fail "$mode $point: \"$report\", not \"$want\"" ;;
    esac
    check_outcome "$mode $point"
    [[ $status == 0 ]] && outcome=sent || outcome=$report
    printf '%-9s  %-12s  %-18s  %6s  %-9s  %s\n' "$mode" "$point" "$outcome" "$elapsed" "$left" "${note:-$report}" >&2
  done
done

# A job that waits when the answer is lost is cancelled: the held instance's
# job waits until someone releases it. The line after the run says so. (Its
# request is longer by the instance's option: measured by a letter of its own,
# which waits and is cancelled.)
mkdir -p "$HOME/.cups"
echo 'Dest Q/held job-hold-until=indefinite' >"$HOME/.cups/lpoptions"
start_relay pass 0
print_through_relay cups:Q/held
[[ $status == 0 && $report =~ ^Letter\ sent\ to\ Q/held ]] || fail "held, through the relay: $status \"$report\""
wait_for 10 grep -q '^end 2 ' "$relay_log" || fail "the relay did not see the Print-Job's connection end"
stop "$relay_pid"
held_total=$(sent_on 2)
cancel -a Q
wait_for 20 no_job_pending Q || fail "the held letter was not cancelled: $(lpstat -W not-completed -o Q)"
for mode in mute freeze shut; do
  start_relay "$mode" "$held_total" 2
  print_through_relay cups:Q/held
  relay_cut || fail "held $mode: the relay never made its cut"
  ((elapsed <= limit_ms)) || fail "held $mode: the report came after $elapsed ms, not within $limit_ms ms"
  [[ $status == 1 && $note =~ ^cups:Q/held:\ .*\;\ job\ [0-9]+\ was\ cancelled$ ]] ||
    fail "held $mode: status $status, \"$report\", \"$note\""
  check_outcome "held $mode"
  printf '%-9s  %-12s  %-18s  %6s  %-9s  %s\n' "$mode" "end (held)" "$report" "$elapsed" "$left" "$note" >&2
done
rm "$HOME/.cups/lpoptions"

# A long history: the spooler lists a user's jobs from the oldest, a page at a
# time, so the letter's job comes after the 120 printed before it.
for ((i = 0; i < 120; i++)); do lp -d Q "$dir/letter" >/dev/null; done
wait_for 60 no_job_pending Q || fail "the 120 jobs before the letter were not printed"
wait_for 30 test "$(compgen -G "$dir/received/job*.bin" | wc -l)" -ge 120 || fail "the printer did not get the 120 jobs"
rm -f "$dir/received"/job*.bin
start_relay mute "$total" 2
print_through_relay cups:Q
[[ $status == 0 ]] || fail "after 120 jobs, mute end: \"$report\" ($note), not sent"
check_outcome "after 120 jobs, mute end"
printf '%-9s  %-12s  %-18s  %6s  %-9s  %s\n' mute "end, history" sent "$elapsed" "$left" "$report" >&2

echo "PASS: the connection to the spooler broken, hung and silenced at each step"
