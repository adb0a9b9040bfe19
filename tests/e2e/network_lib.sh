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
# The spoolers (on the client's host) and the printers found on the network are
# network_spoolers.sh's, sourced at the end. And:
#   net_fail MESSAGE         says what failed (after $net_context, where the script sets
#                            it), with the ends of the logs that tell why (net_show_logs),
#                            and exits 1
#   wait_for SECONDS CONDITION..., now_ms   from poll.sh
#
# Outside and inside, the script has the run's marks and a watchdog of its own
# (test_run.sh): the processes inside carry the marks too, and the daemons are
# tracked by their ids. net_cleanup runs on exit, after the script's other
# cleanups (test_on_exit).

set -euo pipefail

net_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$net_here/test_run.sh"
source "$net_here/cupsd_lib.sh"  # log_tail, and the spoolers' set-up
PATH=$PATH:/usr/sbin:/sbin

# --- outside: the script again, inside the namespaces ---
if [[ -z ${TALVO_NET_INSIDE:-} ]]; then
  test_need unshare nsenter ip mount pgrep dbus-daemon avahi-daemon ippeveprinter cupsd lpadmin lpstat lp pdfinfo python3 \
    runuser setsid
  if (($(id -u) == 0)); then
    net_as_root=()
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    net_as_root=(sudo -n)
  else
    echo "FAIL: $(basename "$0") makes network namespaces: run it as root, or with sudo that needs no password" >&2
    exit 1
  fi
  # Where the root is no mount point (a chroot), unshare cannot make every
  # mount private at once: the script inside then does it mount by mount.
  net_propagation=private
  if ! "${net_as_root[@]}" unshare --net --mount --uts --pid --fork true 2>/dev/null; then
    net_propagation=unchanged
    "${net_as_root[@]}" unshare --propagation unchanged --net --mount --uts --pid --fork true 2>/dev/null ||
      { echo "FAIL: $(basename "$0"): unshare cannot make network, mount and PID namespaces here" >&2; exit 1; }
  fi
  # The test's folder, made here (the script inside mounts its tmpfs on it and
  # removes it last); one that stays means the script inside was killed.
  net_dir=$(test_tmpdir net)
  "${net_as_root[@]}" env TALVO_NET_INSIDE=1 TALVO_NET_DIR="$net_dir" TALVO_NET_PROPAGATION=$net_propagation \
    PATH="$PATH" unshare --propagation "$net_propagation" --net --mount --uts --pid --fork --kill-child=SIGTERM \
    --mount-proc -- bash "$(realpath "$0")" "$@" &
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
  for ((i = ${#net_started[@]} - 1; i >= 0; i--)); do test_end "${net_started[i]}"; done
  for ((i = ${#net_mounts[@]} - 1; i >= 0; i--)); do umount -l "${net_mounts[i]}" 2>/dev/null || true; done
  if [[ -n ${net_dir:-} ]]; then rmdir "$net_dir" 2>/dev/null || true; fi
}
test_on_exit net_cleanup

net_show_logs() {
  local log
  for log in "${net_logs[@]}"; do log_tail "$log"; done
}
net_fail() {
  echo "FAIL: ${net_context:+$net_context: }$*" >&2
  net_show_logs
  exit 1
}

# A mount that is still shared with the machine's own mounts (a chroot whose
# root the machine shares) would appear outside: it is taken back at once.
net_mount() {  # net_mount MOUNT_ARGUMENT... TARGET
  local target=${*: -1}
  mount "$@" || net_fail "could not mount $target"
  if [[ $(findmnt -n -o PROPAGATION --mountpoint "$target") == shared* ]]; then
    umount "$target"
    net_fail "$target would be mounted outside the test's mount namespace too (a root the machine shares): the test needs mounts of its own"
  fi
  net_mounts+=("$target")
}

# Where unshare left the mounts as they were, each one seen here is made
# private, so that nothing mounted below it reaches the machine's namespace.
if [[ $TALVO_NET_PROPAGATION == unchanged ]]; then
  while read -r _ _ _ _ point _; do
    mount --make-private "$(printf '%b' "$point")" 2>/dev/null || true
  done </proc/self/mountinfo
fi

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
unshare --propagation unchanged --net --mount --uts -- bash -c '
  hostname "$1" && ip link set lo up && mount --bind "$2/printer/run" /run && : >"$2/printer/ready" &&
  exec sleep infinity' holder "$net_printer_host" "$net_dir" &
net_printer_pid=$!
net_started+=("$net_printer_pid")
test_track "$net_printer_pid"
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
      nsenter -t "$net_printer_pid" --net --mount --uts --root --wd="$PWD" -- "$@" >"$log" 2>&1 &
  fi
  net_last_pid=$!
  net_started+=("$net_last_pid")
  test_track "$net_last_pid"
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

source "$net_here/network_spoolers.sh"
