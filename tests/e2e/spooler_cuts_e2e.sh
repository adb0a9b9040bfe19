#!/usr/bin/env bash
# The connection to the spooler broken at each step of a letter: a relay
# between the print probe and a private spooler shuts the connection down
# (the spooler gone) or freezes it (the spooler hangs) once it has forwarded a
# given number of the client's bytes, in the look-up of the queue, the job's
# creation, the document, its close and the job's confirmation. Each gives its
# report within the bound of 2 s (TALVO_PRINTER_TIMEOUT) and the cancel's 1 s,
# never "sent"; a cut before the whole document has gone out prints nothing.
# (The spooler takes a document whose data has all come as complete once the
# client pauses, before the closing chunk: a cut in the close or later may
# still print the letter, though the run reports a fault.)
#   spooler_cuts_e2e.sh PRINT_PROBE
set -euo pipefail

probe=${1:?usage: spooler_cuts_e2e.sh PRINT_PROBE}
source "$(dirname "$0")/spooler_lib.sh"
trap spooler_cleanup EXIT

bound=2
limit_ms=$((bound * 1000 + 1000 + 500))  # the bound, the cancel's bound, a little for the rest

print_through_relay() {  # sets report, status, elapsed
  local start
  start=$(now_ms)
  status=0
  report=$(TALVO_PRINTER_TIMEOUT=$bound CUPS_SERVER=$relay_socket "$probe" --printer cups:Q \
    'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ' ') || status=$?
  elapsed=$(($(now_ms) - start))
}

# Where the requests of a whole letter start in the client's bytes: the
# queue's look-up, Create-Job, Send-Document with the letter, Get-Job-Attributes.
start_relay pass 0
print_through_relay
[[ $status == 0 && $report =~ ^Letter\ sent\ to\ Q ]] || fail "through the relay: $status \"$report\""
mapfile -t requests < <(awk '$1 == "request" {print $2}' "$relay_log")
((${#requests[@]} == 4)) || fail "a letter made ${#requests[@]} requests, not 4: ${requests[*]}"
stop "$relay_pid"
wait_for 30 test -f "$dir/received/job1.bin" || fail "the letter through the relay was not printed"
letter_bytes 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' >"$dir/letter"
cmp -s "$dir/letter" "$dir/received/job1.bin" || fail "the letter through the relay came out other than whole"
rm -f "$dir/received/job1.bin"

# Cut points: inside each request, and inside the document's last chunk
# ("0 CR LF CR LF", the 5 bytes before the confirmation).
declare -A cuts=(
  [look-up]=$((requests[0] + 100))
  [creation]=$((requests[1] + 100))
  [document]=$((requests[2] + 600))
  [close]=$((requests[3] - 3))
  [confirmation]=$((requests[3] + 100))
)

printf '%-6s  %-12s  %-20s  %s\n' mode cut report ms >&2
for mode in shut freeze; do
  for cut in look-up creation document close confirmation; do
    start_relay "$mode" "${cuts[$cut]}"
    print_through_relay
    relay_cut || fail "$mode $cut: the relay never cut the connection (at ${cuts[$cut]} bytes)"
    if [[ $mode == shut && $status == 0 && $cut != document && $cut != close ]]; then
      # libcups connects again and sends a whole request (the look-up, the job's
      # creation, the confirmation) once more when its connection broke; the
      # spooler still answers, so the letter may go out after all: then once,
      # whole, and confirmed. The document's data cannot be sent again.
      [[ $report =~ ^Letter\ sent\ to\ Q ]] || fail "$mode $cut: status 0 and \"$report\""
      wait_for 30 compgen -G "$dir/received/job*.bin" >/dev/null || fail "$mode $cut: \"$report\" but nothing printed"
      printed=("$dir"/received/job*.bin)
      ((${#printed[@]} == 1)) && cmp -s "$dir/letter" "${printed[0]}" ||
        fail "$mode $cut: \"$report\" but the letter did not come out once and whole"
      stop "$relay_pid"
      wait_for 20 no_job_pending Q || fail "$mode $cut: a second job is left: $(lpstat -W not-completed -o Q)"
      rm -f "$dir/received"/job*.bin
      printf '%-6s  %-12s  %-20s  %s\n' "$mode" "$cut" "sent (connected again)" "$elapsed"
      continue
    fi
    [[ $status == 1 && $report =~ ^Device\ (Fault|Timeout|Unavailable)$ ]] ||
      fail "$mode $cut: status $status and \"$report\""
    if [[ $mode == freeze ]]; then
      [[ $report == "Device Timeout" ]] || fail "$mode $cut: \"$report\", not Device Timeout"
    fi
    ((elapsed <= limit_ms)) || fail "$mode $cut: the report came after $elapsed ms, not within $limit_ms ms"
    stop "$relay_pid"
    # Once the connection is gone, the spooler drops a job without its whole
    # document, or the job was cancelled (a frozen relay lets the cancel through).
    wait_for 20 no_job_pending Q || fail "$mode $cut: the spooler still holds a job: $(lpstat -W not-completed -o Q)"
    if [[ $cut != close && $cut != confirmation ]]; then
      ! compgen -G "$dir/received/job*.bin" >/dev/null || fail "$mode $cut: the printer received the letter cut short"
    fi
    rm -f "$dir/received"/job*.bin
    printf '%-6s  %-12s  %-20s  %s\n' "$mode" "$cut" "$report" "$elapsed"
  done
done

echo "PASS: the connection to the spooler broken at each step"
