# A private print spooler for the tests: cupsd of the test's own, listening
# only on a Unix socket in a temporary directory, with a raw queue Q whose device
# is a socket printer on 127.0.0.1 that the test listens on. Source this file;
# it starts both and exports CUPS_SERVER, so every client talks to it alone.
# The spooler keeps each job's documents ($dir/spool/dNNNNN-001).
#   $dir/received/jobN.bin   the bytes of the Nth job the printer received
#   letter_bytes NAME ADDR1 ADDR2 [ADDR3]   the expected letter (letter_lib.sh)
#   start_relay MODE COUNT [WHICH]   a relay between the clients and the spooler
#                            that breaks the WHICHth connection (the first unless
#                            given) after COUNT bytes (spooler_relay.py); sets
#                            relay_socket and relay_log
#   no_job_pending QUEUE, spooler_runs   (cupsd_lib.sh)
#   start_silent_spooler SOCKET   a spooler address that takes connections and never
#                            answers; sets silent_pid
#   spooler_start PID        a process of the test's spooler side, started in the
#                            background: tracked, stopped again on every way out
#   stop PID                 ends a process the test started: test_end (TERM, CONT,
#                            at most 5 s, then KILL), never an unbounded wait
#   fail MESSAGE, and poll.sh's wait_for and now_ms
# Every process started here is tracked (test_track: the spooler's daemon is
# found by its id as well as by the marks, which it passes on to its backends)
# and stopped again on every way out; a spooler the test froze (test_pause) is
# resumed first (test_run.sh).

source "$(dirname "${BASH_SOURCE[0]}")/test_run.sh"
source "$(dirname "${BASH_SOURCE[0]}")/cupsd_lib.sh"

# The spooler's daemon lives in sbin, which an ordinary user's PATH may leave out.
PATH=$PATH:/usr/sbin:/sbin
test_need cupsd lpadmin lpstat cupsdisable cupsenable cupsreject cupsaccept python3
[[ -x /usr/lib/cups/backend/socket ]] ||
  { echo "FAIL: missing the spooler's socket backend: run scripts/install-deps.sh test" >&2; exit 1; }

# A short path: a Unix socket's name holds at most 107 bytes.
dir=$(test_tmpdir spool)
chmod 755 "$dir"  # the spooler's backends run as another user and read the spool files
started=()  # the processes this test started, stopped again on every way out
stop() {
  test_end "$1"
  test_drop started "$1"
}
spooler_start() {  # spooler_start PID: a process of the spooler's side, started in the background
  started+=("$1")
  test_track "$1"
}
spooler_cleanup() {
  test_end ${started[@]+"${started[@]}"}
  rm -rf "$dir"
}
test_on_exit spooler_cleanup

fail() {
  echo "FAIL: $*" >&2
  log_tail "$dir/log/error_log" 20
  exit 1
}

# --- the socket printer: each connection's bytes go to jobN.bin ---
mkdir -p "$dir/received"
cat >"$dir/socket_printer.py" <<'EOF'
import os, socket, sys
out = sys.argv[1]
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
with open(os.path.join(out, "port.part"), "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(os.path.join(out, "port.part"), os.path.join(out, "port"))
count = 0
while True:
    connection, _ = server.accept()
    count += 1
    data = bytearray()
    while chunk := connection.recv(65536):
        data += chunk
    connection.close()
    part = os.path.join(out, "job%d.part" % count)
    with open(part, "wb") as f:
        f.write(data)
    os.rename(part, os.path.join(out, "job%d.bin" % count))
EOF
python3 "$dir/socket_printer.py" "$dir/received" &
spooler_start $!
wait_for 10 test -f "$dir/received/port" || fail "the socket printer did not start"
port=$(<"$dir/received/port")

# --- the private spooler ---
cupsd_set_up "$dir" "PassEnv TALVO_TEST_RUN TALVO_TEST_SCRIPT"
socket="$dir/cups.sock"
cat >"$dir/etc/cupsd.conf" <<EOF
Listen $socket
Browsing Off
BrowseLocalProtocols none
WebInterface No
LogLevel info
DefaultAuthType None
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF

# Every client talks to the private spooler only, with no user or system
# settings of its own (client.conf, lpoptions) and no chosen destination.
export CUPS_SERVER=$socket CUPS_SERVERROOT=$dir/client HOME=$dir/home
unset LPDEST PRINTER

cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
cupsd_pid=$!
spooler_start "$cupsd_pid"
wait_for 15 spooler_runs || { cat "$dir/log/cupsd.out" >&2; fail "the private spooler did not start"; }

lpadmin -p Q -v "socket://127.0.0.1:$port" -E 2>/dev/null || fail "lpadmin could not add the raw queue"

# --- the expected letter ---
source "$(dirname "${BASH_SOURCE[0]}")/letter_lib.sh"


# --- a relay that breaks the connection to the spooler ---
relays=0
start_relay() {  # start_relay MODE COUNT [WHICH]
  relays=$((relays + 1))
  relay_socket=$dir/relay$relays.sock
  relay_log=$dir/relay$relays.log
  : >"$relay_log"
  python3 "$(dirname "${BASH_SOURCE[0]}")/spooler_relay.py" "$relay_socket" "$socket" "$1" "$2" "$relay_log" "${3:-1}" &
  relay_pid=$!
  spooler_start "$relay_pid"
  wait_for 10 test -f "$relay_socket.ready" || fail "the relay did not start"
}
relay_cut() { grep -qx cut "$relay_log"; }

# --- a spooler address that accepts and never answers ---
start_silent_spooler() {  # start_silent_spooler SOCKET
  python3 - "$1" <<'EOF' &
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(4)
open(sys.argv[1] + ".ready", "w").close()
held = []
while True:
    held.append(server.accept()[0])
EOF
  silent_pid=$!
  spooler_start "$silent_pid"
  wait_for 10 test -f "$1.ready" || fail "the silent spooler did not start"
}
