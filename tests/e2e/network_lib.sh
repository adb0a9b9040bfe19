# A small private network for the spooler tests, as an office has one: printers
# that DNS-SD finds, spoolers over TCP that want encryption or a password. Source
# this file first, before anything else: it runs the sourcing script again, as
# root (itself or through `sudo -n`), inside namespaces of its own:
#   - a network namespace, the client's host (talvo-client, 10.201.26.1 and
#     fd00:201:26::1): the loopback and one end of a veth pair with multicast on.
#     The pair's other end is in a second network namespace, the printer's host
#     (talvo-printer, 10.201.26.2 and fd00:201:26::2), where the IPP printers run.
#     These addresses exist only inside the two namespaces;
#   - a mount namespace on each host with a /run of its own (a dbus-daemon
#     --system configured by dbus.conf here, its socket in that /run/dbus, and
#     avahi-daemon's pid file and socket), a private /etc/hosts that names the
#     two hosts (nothing else resolves .local names here), the machine's /etc
#     read-only, and a tmpfs for the test's files ($net_dir);
#   - a PID namespace whose first process is the script: when it ends, however it
#     ends, the kernel ends every process of the test, and the namespaces, links
#     and mounts go with them. The script outside passes SIGTERM and Ctrl+C on
#     to the script inside, which cleans up (as it does when the unshare that
#     holds it is killed), and waits for it to end.
# On each host an avahi-daemon of the test's own (its own configuration, as root,
# on the veth only, IPv4) makes DNS-SD work between the two.
#
# The printers (on the printer's host):
#   start_net_printer NAME PORT   an IPP Everywhere printer (ippeveprinter) advertised by
#                            DNS-SD as NAME; it keeps each job's document (a PDF) in
#                            $net_dir/printer-NAME/
#   printer_documents NAME   the documents NAME has received, oldest first
#   printer_document_count NAME, documents_reach NAME COUNT (a condition)
#   pdf_pages FILE, pdf_page_size FILE   its page count, its page size
#   pdf_letter_text FILE     its text as lines of characters (pdf_text.py)
# The spoolers (on the client's host), one cupsd each, as spooler_lib.sh makes one:
#   use_spooler VARIANT [PRINTER]   starts the variant the first time (start_VARIANT_spooler
#                            PRINTER) and exports what its clients need (CUPS_SERVER, a
#                            private CUPS_SERVERROOT and HOME) every time; sets spooler_socket
#   spooler_job_count        the jobs the spooler holds, asked on its local socket
#   spooler_show_log         the last lines of its log
#   start_discovery_spooler  no queue at all: lp prints to a printer found on the network,
#                            the spooler making a temporary queue for it
#   start_driverless_spooler PRINTER   Eve, a driverless queue (lpadmin -m everywhere) in front
#                            of PRINTER, on the local socket
#   start_encrypted_spooler PRINTER    Secure, in front of PRINTER, on a spooler that wants
#                            encryption (Encryption Required) at 10.201.26.1:8631
#   start_peer_credentials_spooler PRINTER   Checked, in front of PRINTER, on which only a
#                            user the spooler knows prints (AuthType Default, Require
#                            valid-user), on the local socket: the peer's credentials tell it
#   start_password_spooler PRINTER     the same queue Checked at 10.201.26.1:8632: a password
#   start_tls_broken_spooler PRINTER   Secure at 10.201.26.1:8633, which wants encryption
#                            and has no certificate and no place to make one: no secure
#                            connection can be made
#   discovered NAME, wait_discovered NAME   clients find NAME by DNS-SD
#   no_job_waits             the spooler holds no job that is not completed
#   never_added NAME         the spooler has no queue at all and clients find NAME
#   temporary_queue NAME     the spooler has a queue NAME (made for a discovered printer)
#   make_temporary_queue NAME, remove_temporary_queue NAME, no_temporary_queue NAME
#   net_fail MESSAGE         says what failed (after $net_context, where the script sets
#                            it), with the ends of the logs that tell why (net_show_logs),
#                            and exits 1
#   wait_for SECONDS CONDITION..., now_ms   from poll.sh
#
# The script that sources it calls net_cleanup on exit (after its other cleanups).

set -euo pipefail

net_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$net_here/poll.sh"
PATH=$PATH:/usr/sbin:/sbin

# --- outside: the script again, inside the namespaces ---
if [[ -z ${TALVO_NET_INSIDE:-} ]]; then
  for tool in unshare nsenter ip mount pgrep dbus-daemon avahi-daemon ippeveprinter cupsd lpadmin lpstat lp pdfinfo python3 runuser setsid; do
    command -v "$tool" >/dev/null || { echo "FAIL: missing $tool: run scripts/install-deps.sh test" >&2; exit 1; }
  done
  if (($(id -u) == 0)); then
    net_as_root=()
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    net_as_root=(sudo -n)
  else
    echo "FAIL: $(basename "$0") makes network namespaces: run it as root, or with sudo that needs no password" >&2
    exit 1
  fi
  "${net_as_root[@]}" unshare --net --mount --uts --pid --fork true 2>/dev/null ||
    { echo "FAIL: $(basename "$0"): unshare cannot make network, mount and PID namespaces here" >&2; exit 1; }
  # The test's folder, made here (the script inside mounts its tmpfs on it and
  # removes it last); one that stays means the script inside was killed.
  net_dir=$(mktemp -d /tmp/talvo-net.XXXXXX)
  "${net_as_root[@]}" env TALVO_NET_INSIDE=1 TALVO_NET_DIR="$net_dir" PATH="$PATH" \
    unshare --net --mount --uts --pid --fork --kill-child=SIGTERM --mount-proc -- bash "$(realpath "$0")" "$@" &
  net_inside=$!
  # unshare ignores SIGTERM and SIGINT while it waits, and the script inside
  # (the first process of its PID namespace, below unshare) ignores SIGINT, as
  # every command started in the background does: this one passes them on as
  # SIGTERM and waits until the script inside has cleaned up and ended.
  net_script_inside() {
    local pid=$net_inside next
    while next=$(pgrep -P "$pid" | head -n 1) && [[ -n $next ]]; do
      if awk '$1 == "NSpid:" && NF > 2 && $NF == 1 {found = 1} END {exit !found}' "/proc/$next/status"; then
        echo "$next"
        return
      fi
      pid=$next
    done
    return 1
  }
  # The traps only note the signal: a $(...) run inside a trap was seen to run
  # the trap again in its own subshell.
  net_signal=
  trap 'net_signal=143' TERM
  trap 'net_signal=130' INT
  net_status=0
  wait "$net_inside" || net_status=$?
  if [[ -n $net_signal ]]; then
    # Every process of the test's PID namespace is given SIGTERM: the script
    # inside runs its cleanup once the command it waits for has ended.
    if net_pid=$(net_script_inside); then
      mapfile -t net_pids < <("${net_as_root[@]}" pgrep --ns "$net_pid" --nslist pid)
      "${net_as_root[@]}" kill -TERM "${net_pids[@]}" 2>/dev/null || true
    fi
    wait "$net_inside" 2>/dev/null || true
    net_status=$net_signal
  fi
  rmdir "$net_dir" 2>/dev/null || true
  exit "$net_status"
fi

# --- inside ---
# The first process of a PID namespace gets only the signals it handles.
trap 'exit 143' TERM
net_client_host=talvo-client net_client_addr=10.201.26.1 net_client_addr6=fd00:201:26::1
net_printer_host=talvo-printer net_printer_addr=10.201.26.2 net_printer_addr6=fd00:201:26::2
net_started=()  # this test's daemons, stopped again (last first) on every way out
net_mounts=()   # what it mounted in its own mount namespace
net_logs=()     # what net_fail shows the end of
net_cleanup() {
  local i
  for ((i = ${#net_started[@]} - 1; i >= 0; i--)); do
    kill "${net_started[i]}" 2>/dev/null || true
    wait "${net_started[i]}" 2>/dev/null || true
  done
  for ((i = ${#net_mounts[@]} - 1; i >= 0; i--)); do umount -l "${net_mounts[i]}" 2>/dev/null || true; done
  if [[ -n ${net_dir:-} ]]; then rmdir "$net_dir" 2>/dev/null || true; fi
}

net_show_log() {  # net_show_log LOG: its last lines, debugging left out
  local lines
  lines=$(grep -v '^D' "$1" 2>/dev/null | tail -n 8) || true
  if [[ -n $lines ]]; then printf -- '--- %s (last lines) ---\n%s\n' "$1" "$lines" >&2; fi
}
net_show_logs() {
  local log
  for log in "${net_logs[@]}"; do net_show_log "$log"; done
}
net_fail() {
  echo "FAIL: ${net_context:+$net_context: }$*" >&2
  net_show_logs
  exit 1
}

net_mount() {  # net_mount MOUNT_ARGUMENT... TARGET
  mount "$@" || net_fail "could not mount ${*: -1}"
  net_mounts+=("${*: -1}")
}

# The test's files, on a tmpfs no other mount namespace sees.
net_dir=$TALVO_NET_DIR
net_mount -t tmpfs -o mode=755,size=256m talvo-net "$net_dir"
# The machine's /etc is read-only here: whatever would change it fails instead.
net_mount --bind /etc /etc
mount -o remount,bind,ro /etc || net_fail "could not make /etc read-only in the test's mount namespace"
cat >"$net_dir/hosts" <<EOF
127.0.0.1 localhost
::1 localhost
$net_client_addr $net_client_host $net_client_host.local
$net_client_addr6 $net_client_host $net_client_host.local
$net_printer_addr $net_printer_host $net_printer_host.local
$net_printer_addr6 $net_printer_host $net_printer_host.local
EOF
net_mount --bind "$net_dir/hosts" /etc/hosts
mkdir -p "$net_dir/client/run" "$net_dir/printer"/{run,home,cups/ssl}
net_mount --bind "$net_dir/client/run" /run
hostname "$net_client_host"
ip link set lo up

# The printer's host: network, mount and UTS namespaces of their own, held by a
# process that only waits, with its own /run.
unshare --net --mount --uts -- bash -c '
  hostname "$1" && ip link set lo up && mount --bind "$2/printer/run" /run && : >"$2/printer/ready" &&
  exec sleep infinity' holder "$net_printer_host" "$net_dir" &
net_printer_pid=$!
net_started+=("$net_printer_pid")
wait_for 10 test -f "$net_dir/printer/ready" || net_fail "the printer's host did not start"

# The wire: a veth pair with multicast (DNS-SD needs it), both address families
# (the printer listens on every address its host name has), no duplicate
# address detection (the addresses are usable at once).
net_link_up() {  # net_link_up INTERFACE ADDRESS ADDRESS6
  ip addr add "$2/24" dev "$1" && ip addr add "$3/64" dev "$1" nodad && ip link set "$1" multicast on up
}
ip link add vclient type veth peer name vprinter netns "$net_printer_pid" || net_fail "ip could not make the veth pair"
net_link_up vclient "$net_client_addr" "$net_client_addr6" || net_fail "could not bring up the client's end of the veth pair"
nsenter -t "$net_printer_pid" --net -- bash -c "$(declare -f net_link_up); net_link_up vprinter $net_printer_addr $net_printer_addr6" ||
  net_fail "could not bring up the printer's end of the veth pair"

# Runs COMMAND on HOST (client or printer) in the background, its output in LOG;
# sets net_last_pid. On the printer's host the printers' settings and keys (the
# self-signed certificate of ipps) stay in its own folders.
net_spawn() {  # net_spawn HOST LOG COMMAND...
  local host=$1 log=$2
  shift 2
  net_logs+=("$log")
  if [[ $host == client ]]; then
    "$@" >"$log" 2>&1 &
  else
    HOME=$net_dir/printer/home CUPS_SERVERROOT=$net_dir/printer/cups \
      nsenter -t "$net_printer_pid" --net --mount --uts -- "$@" >"$log" 2>&1 &
  fi
  net_last_pid=$!
  net_started+=("$net_last_pid")
}

# A system bus that anyone of the test may use and that starts nothing on demand.
cat >"$net_dir/dbus.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF

# Brings up HOST's system bus and avahi-daemon: its host name, the veth only,
# IPv4, nothing published but its address and what the printers register.
net_start_avahi() {  # net_start_avahi HOST HOST_NAME INTERFACE
  local host=$1
  mkdir -p "$net_dir/$host/run/dbus" "$net_dir/$host/run/avahi-daemon"
  cat >"$net_dir/$host/avahi-daemon.conf" <<EOF
[server]
host-name=$2
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$3
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-domain=no
EOF
  net_spawn "$host" "$net_dir/$host/dbus.log" dbus-daemon --config-file="$net_dir/dbus.conf" --nofork --nopidfile
  wait_for 10 test -S "$net_dir/$host/run/dbus/system_bus_socket" || net_fail "the $host's system bus did not start"
  net_spawn "$host" "$net_dir/$host/avahi.log" avahi-daemon -f "$net_dir/$host/avahi-daemon.conf" \
    --no-drop-root --no-chroot --no-rlimits --no-proc-title
}
net_avahi_ready() { grep -q 'Server startup complete' "$net_dir/$1/avahi.log"; }
net_start_avahi client "$net_client_host" vclient
net_start_avahi printer "$net_printer_host" vprinter
wait_for 15 net_avahi_ready client && wait_for 15 net_avahi_ready printer || net_fail "avahi-daemon did not start"

# --- the printers ---
declare -A printer_ports=()
start_net_printer() {  # start_net_printer NAME PORT
  local name=$1 port=$2
  mkdir -p "$net_dir/printer-$name"
  # -c /bin/true: each job is done once its document is kept (without a command
  # the printer takes seconds to pretend to print).
  net_spawn printer "$net_dir/printer-$name.log" ippeveprinter -k -d "$net_dir/printer-$name" \
    -K "$net_dir/printer/cups/ssl" -n "$net_printer_host.local" -p "$port" -f application/pdf,image/pwg-raster -c /bin/true "$name"
  printer_ports[$name]=$port
  wait_for 10 net_printer_listens "$port" || net_fail "the printer $name did not start"
}
net_printer_listens() { bash -c "exec 3<>/dev/tcp/$net_printer_addr/$1" 2>/dev/null; }  # over the wire

# The documents (the PDFs the spooler sent; -k also keeps an empty .prn of the command's output).
printer_documents() {  # printer_documents NAME
  find "$net_dir/printer-$1" -name '*.pdf' -printf '%T@ %p\n' | sort -n | cut -d' ' -f2-
}
printer_document_count() { printer_documents "$1" | grep -c . || true; }
documents_reach() { (($(printer_document_count "$1") >= $2)); }
pdf_pages() { pdfinfo "$1" 2>/dev/null | awk '$1 == "Pages:" {print $2}'; }
pdf_page_size() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Page size: *//p'; }
pdf_letter_text() { python3 "$net_here/pdf_text.py" "$1"; }

# --- the spoolers ---
# A private cupsd in $net_dir/NAME: its own settings, spool and logs, a Unix
# socket and, where given, an address of the client's host.
start_spooler() {  # start_spooler NAME [LISTEN_ADDRESS [LOCATION_LINE [CONFIG_LINE...]]]
  local name=$1 address=${2:-} location=${3:-}
  shift $(($# < 3 ? $# : 3))
  spooler_dir=$net_dir/$name
  spooler_socket=$spooler_dir/cups.sock
  # etc/ssl: where the spooler makes its self-signed certificate (it makes no such folder)
  mkdir -p "$spooler_dir"/{etc/ssl,state,cache,spool,tmp,log,client,home}
  chmod 1777 "$spooler_dir/tmp"  # filters run as the spooler's own user and write here
  {
    echo "Listen $spooler_socket"
    if [[ -n $address ]]; then echo "Listen $address"; fi
    # The spooler's built-in default policy: root administers it through its
    # peer's credentials on the local socket.
    printf '%s\n' "$@" "Browsing Off" "BrowseLocalProtocols none" "WebInterface No" "LogLevel debug" \
      "PreserveJobFiles Yes" "<Location />" "  $location" "  Order allow,deny" "  Allow all" "</Location>"
  } >"$spooler_dir/etc/cupsd.conf"
  cat >"$spooler_dir/etc/cups-files.conf" <<EOF
ServerRoot $spooler_dir/etc
StateDir $spooler_dir/state
CacheDir $spooler_dir/cache
RequestRoot $spooler_dir/spool
TempDir $spooler_dir/tmp
ErrorLog $spooler_dir/log/error_log
AccessLog $spooler_dir/log/access_log
PageLog $spooler_dir/log/page_log
Printcap /dev/null
EOF
  export CUPS_SERVER=$spooler_socket CUPS_SERVERROOT=$spooler_dir/client HOME=$spooler_dir/home
  unset LPDEST PRINTER CUPS_ENCRYPTION
  net_logs+=("$spooler_dir/log/error_log")
  net_spawn client "$spooler_dir/log/cupsd.out" cupsd -f -c "$spooler_dir/etc/cupsd.conf" -s "$spooler_dir/etc/cups-files.conf"
  wait_for 15 spooler_runs || net_fail "the private spooler $name did not start"
}
spooler_runs() { lpstat -r 2>/dev/null | grep -q 'is running'; }
spooler_job_count() { CUPS_SERVER=$spooler_socket lpstat -W all -o 2>/dev/null | grep -c . || true; }
spooler_show_log() { net_show_log "${spooler_socket%/cups.sock}/log/error_log"; }

declare -A spooler_env=()
use_spooler() {  # use_spooler VARIANT [PRINTER]
  if [[ -z ${spooler_env[$1]:-} ]]; then
    "start_$1_spooler" "${@:2}"
    spooler_env[$1]=$(printf 'export CUPS_SERVER=%q CUPS_SERVERROOT=%q HOME=%q; spooler_socket=%q' \
      "$CUPS_SERVER" "$CUPS_SERVERROOT" "$HOME" "$spooler_socket")
  fi
  eval "${spooler_env[$1]}"
}

# QUEUE, driverless: the spooler asks PRINTER what it takes and makes its driver.
net_add_driverless_queue() {  # net_add_driverless_queue QUEUE PRINTER [LPADMIN_OPTION...]
  lpadmin -p "$1" -v "ipp://$net_printer_addr:${printer_ports[$2]}/ipp/print" -m everywhere -E "${@:3}" 2>"$net_dir/lpadmin.err" ||
    net_fail "lpadmin could not add the driverless queue $1: $(<"$net_dir/lpadmin.err")"
}

start_discovery_spooler() { start_spooler discovery; }
start_driverless_spooler() {  # start_driverless_spooler PRINTER
  start_spooler driverless
  net_add_driverless_queue Eve "$1"
}
# On the first TLS connection the spooler makes a self-signed certificate for
# its ServerName (talvo-client) in etc/ssl; lp upgrades the connection after
# the spooler's 426 and takes the certificate as it is.
start_encrypted_spooler() {  # start_encrypted_spooler PRINTER
  start_spooler encrypted "$net_client_addr:8631" "Encryption Required"
  net_add_driverless_queue Secure "$1"
  export CUPS_SERVER=$net_client_addr:8631
}

net_checked_policy='<Policy checked>
  <Limit Print-Job Create-Job Send-Document>
    AuthType Default
    Require valid-user
  </Limit>
  <Limit All>
  </Limit>
</Policy>'
start_peer_credentials_spooler() {  # start_peer_credentials_spooler PRINTER
  start_spooler peer-credentials "" "" "DefaultAuthType Basic" "$net_checked_policy"
  net_add_driverless_queue Checked "$1" -o printer-op-policy=checked
}
# Basic over TCP: the spooler first wants the connection encrypted (its
# DefaultEncryption), then asks for the password.
start_password_spooler() {  # start_password_spooler PRINTER
  start_spooler password "$net_client_addr:8632" "" "DefaultAuthType Basic" "$net_checked_policy"
  net_add_driverless_queue Checked "$1" -o printer-op-policy=checked
  export CUPS_SERVER=$net_client_addr:8632
}
start_tls_broken_spooler() {  # start_tls_broken_spooler PRINTER
  start_spooler tls-broken "$net_client_addr:8633" "Encryption Required"
  rmdir "$spooler_dir/etc/ssl"  # no folder for a certificate: the spooler can make none
  net_add_driverless_queue Secure "$1"
  export CUPS_SERVER=$net_client_addr:8633
}

# --- printers found on the network ---
discovered() { lpstat -e 2>/dev/null | grep -qx "$1"; }
wait_discovered() {  # wait_discovered NAME
  wait_for 20 discovered "$1" || net_fail "no client finds $1 by DNS-SD (lpstat -e: $(lpstat -e 2>&1 | tr '\n' ' '))"
}
temporary_queue() { lpstat -v "$1" >/dev/null 2>&1; }
never_added() {  # never_added NAME
  no_temporary_queue "$1"
  [[ $(lpstat -v 2>&1) == "lpstat: No destinations added." ]] || net_fail "the spooler has queues: $(lpstat -v 2>&1)"
  wait_discovered "$1"
}
no_job_waits() { [[ -z $(lpstat -W not-completed -o 2>/dev/null) ]]; }
# Removing a queue purges its jobs: the last one is let finish first.
remove_temporary_queue() {  # remove_temporary_queue NAME
  temporary_queue "$1" || net_fail "the spooler has no queue $1 to remove"
  wait_for 30 no_job_waits || net_fail "a job still waits: $(lpstat -W not-completed -o 2>&1)"
  lpadmin -x "$1" || net_fail "lpadmin could not remove $1"
  ! temporary_queue "$1" || net_fail "the queue $1 is still there after lpadmin -x"
}
no_temporary_queue() {  # no_temporary_queue NAME
  if temporary_queue "$1"; then remove_temporary_queue "$1"; fi
}
# libcups makes the queue when asked for the printer's options (lpoptions then
# finds no driver file to list, which does not matter here).
make_temporary_queue() {  # make_temporary_queue NAME
  wait_discovered "$1"
  lpoptions -p "$1" -l >/dev/null 2>&1 || true
  temporary_queue "$1" || net_fail "the spooler made no queue for $1"
}
