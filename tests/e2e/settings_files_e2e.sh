#!/usr/bin/env bash
# Settings files that never end, never come or are no files at all, read at
# the print: the spooler's client.conf (in CUPS_SERVERROOT and in ~/.cups,
# read by libcups), the lpoptions files and the papersize file (PAPERCONF),
# each a FIFO nobody writes to, a link to /dev/zero, a directory and a sparse
# file of 1 GB. The letter goes out at once all the same, the file passed
# over; a settings file fit to read beside it still counts; and when the print
# fails, the line after the run says which file was passed over and why.
#   settings_files_e2e.sh PRINT_PROBE
set -euo pipefail

probe=${1:?usage: settings_files_e2e.sh PRINT_PROBE}
source "$(dirname "$0")/spooler_lib.sh"

limit_s=10  # a read that waits or runs on is ended here, and fails the case

# Puts a settings file of KIND at PATH: fifo, zero, directory or huge.
plant() {  # plant KIND PATH
  rm -rf "$2"
  mkdir -p "$(dirname "$2")"
  case $1 in
    fifo) mkfifo "$2" ;;
    zero) ln -s /dev/zero "$2" ;;
    directory) mkdir "$2" ;;
    huge) truncate -s 1G "$2" ;;
  esac
}
why() {  # why KIND: the reason the file is passed over
  case $1 in
    fifo) echo "it is a pipe, not a regular file" ;;
    zero) echo "it is a device, not a regular file" ;;
    directory) echo "it is a directory" ;;
    huge) echo "it is larger than 16 KB" ;;
  esac
}

print() {  # print DESTINATION [ENV...]: sets report, note, status, elapsed
  local destination=$1 start
  shift
  start=$(now_ms)
  status=0
  report=$(env "$@" timeout "$limit_s" "$probe" --printer "$destination" \
    'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ' ' 2>"$dir/note") || status=$?
  elapsed=$(($(now_ms) - start))
  note=$(<"$dir/note")
}
expect_sent() {  # expect_sent WHAT
  [[ $status == 0 && $report =~ ^Letter\ sent\ to\ Q\ \(job\ [0-9]+\)$ ]] ||
    fail "$1: status $status, \"$report\" ($note) after $elapsed ms"
}

kinds=(fifo zero directory huge)
printf '%-26s  %-10s  %-28s  %s\n' file kind report ms >&2

# --- client.conf, read by libcups ---
for kind in "${kinds[@]}"; do
  for place in system user; do
    if [[ $place == system ]]; then conf=$CUPS_SERVERROOT/client.conf; else conf=$HOME/.cups/client.conf; fi
    plant "$kind" "$conf"
    print cups:Q
    expect_sent "$place client.conf, $kind"
    printf '%-26s  %-10s  %-28s  %s\n' "$place client.conf" "$kind" "$report" "$elapsed" >&2
    # When the print fails, the line after the run names the file passed over.
    print cups:NOPE
    [[ $status == 1 && $note == "cups:NOPE: the spooler has no such queue ($conf was ignored: $(why "$kind"))" ]] ||
      fail "$place client.conf, $kind, a failed print: status $status, \"$note\""
    rm -rf "$conf"
  done
done
echo "ok: a client.conf that is a FIFO, /dev/zero, a directory or 1 GB is passed over, and said so after a failure" >&2

# The other client.conf, fit to read, still names the spooler: without it and
# without CUPS_SERVER, libcups would look for the system's own spooler.
for bad in system user; do
  if [[ $bad == system ]]; then
    plant fifo "$CUPS_SERVERROOT/client.conf"
    good=$HOME/.cups/client.conf
  else
    plant fifo "$HOME/.cups/client.conf"
    good=$CUPS_SERVERROOT/client.conf
  fi
  mkdir -p "$(dirname "$good")"
  echo "ServerName $CUPS_SERVER" >"$good"
  print cups:Q -u CUPS_SERVER
  expect_sent "the $bad client.conf a FIFO, the spooler named by the other"
  rm -rf "$CUPS_SERVERROOT/client.conf" "$HOME/.cups/client.conf"
done
echo "ok: beside a client.conf passed over, the other one still names the spooler" >&2

# --- lpoptions, read by the program ---
for kind in "${kinds[@]}"; do
  for place in system user; do
    if [[ $place == system ]]; then options=$CUPS_SERVERROOT/lpoptions; else options=$HOME/.cups/lpoptions; fi
    plant "$kind" "$options"
    print cups:Q
    expect_sent "$place lpoptions, $kind"
    printf '%-26s  %-10s  %-28s  %s\n' "$place lpoptions" "$kind" "$report" "$elapsed" >&2
    # The instance would have been saved there.
    print cups:Q/draft
    [[ $status == 1 && $note == "cups:Q/draft: the queue Q has no instance draft ($options was ignored: $(why "$kind"))" ]] ||
      fail "$place lpoptions, $kind, an instance: status $status, \"$note\""
    rm -rf "$options"
  done
done
echo "ok: an lpoptions file that is a FIFO, /dev/zero, a directory or 1 GB is passed over, and said so" >&2

# --- the papersize file, read for a PDF ---
for kind in "${kinds[@]}"; do
  plant "$kind" "$dir/papersize"
  rm -f "$dir/letter.pdf"
  print "pdf:$dir/letter.pdf" PAPERCONF="$dir/papersize"
  [[ $status == 0 && $report == "Letter written to $dir/letter.pdf" ]] ||
    fail "PAPERCONF $kind: status $status, \"$report\" ($note) after $elapsed ms"
  head -c 5 "$dir/letter.pdf" | grep -q '%PDF-' || fail "PAPERCONF $kind: no PDF written"
  printf '%-26s  %-10s  %-28s  %s\n' PAPERCONF "$kind" "written" "$elapsed" >&2
done
echo "ok: a papersize file that is a FIFO, /dev/zero, a directory or 1 GB is passed over" >&2

echo "PASS: settings files that are no small regular files"
