# The spoolers of network_lib.sh's private network, on the client's host: one
# cupsd each, set up as spooler_lib.sh's (cupsd_lib.sh), and the printers found
# on the network. network_lib.sh sources this file; its functions:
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
#   no_job_pending           the spooler holds no job that is not completed (cupsd_lib.sh)
#   never_added NAME         the spooler has no queue at all and clients find NAME
#   temporary_queue NAME     the spooler has a queue NAME (made for a discovered printer)
#   make_temporary_queue NAME, remove_temporary_queue NAME, no_temporary_queue NAME

# A private cupsd in $net_dir/NAME: its own settings, spool and logs, a Unix
# socket and, where given, an address of the client's host.
start_spooler() {  # start_spooler NAME [LISTEN_ADDRESS [LOCATION_LINE [CONFIG_LINE...]]]
  local name=$1 address=${2:-} location=${3:-}
  shift $(($# < 3 ? $# : 3))
  spooler_dir=$net_dir/$name
  spooler_socket=$spooler_dir/cups.sock
  cupsd_set_up "$spooler_dir"
  mkdir "$spooler_dir/etc/ssl"  # where the spooler makes its self-signed certificate (it makes no such folder)
  {
    echo "Listen $spooler_socket"
    if [[ -n $address ]]; then echo "Listen $address"; fi
    # The spooler's built-in default policy: root administers it through its
    # peer's credentials on the local socket.
    printf '%s\n' "$@" "Browsing Off" "BrowseLocalProtocols none" "WebInterface No" "LogLevel debug" \
      "PreserveJobFiles Yes" "<Location />" "  $location" "  Order allow,deny" "  Allow all" "</Location>"
  } >"$spooler_dir/etc/cupsd.conf"
  export CUPS_SERVER=$spooler_socket CUPS_SERVERROOT=$spooler_dir/client HOME=$spooler_dir/home
  unset LPDEST PRINTER CUPS_ENCRYPTION
  net_logs+=("$spooler_dir/log/error_log")
  net_spawn client "$spooler_dir/log/cupsd.out" cupsd -f -c "$spooler_dir/etc/cupsd.conf" -s "$spooler_dir/etc/cups-files.conf"
  wait_for 15 spooler_runs || net_fail "the private spooler $name did not start"
}
spooler_job_count() { CUPS_SERVER=$spooler_socket lpstat -W all -o 2>/dev/null | grep -c . || true; }
spooler_show_log() { log_tail "${spooler_socket%/cups.sock}/log/error_log"; }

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
# Removing a queue purges its jobs: the last one is let finish first.
remove_temporary_queue() {  # remove_temporary_queue NAME
  temporary_queue "$1" || net_fail "the spooler has no queue $1 to remove"
  wait_for 30 no_job_pending || net_fail "a job still waits: $(lpstat -W not-completed -o 2>&1)"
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
