# What every private print spooler of the tests shares (spooler_lib.sh's, and
# network_spoolers.sh's on the private network). Source this file:
#   cupsd_set_up DIR [LINE...]   DIR's folders (etc, state, cache, spool, tmp, log, and
#                            client and home for its clients) and DIR/etc/cups-files.conf,
#                            which keeps every file of the spooler in DIR, with LINEs added
#   spooler_runs             the spooler of CUPS_SERVER answers (a condition)
#   no_job_pending [QUEUE]   the spooler holds no job (of QUEUE) that is not completed
#   log_tail LOG [COUNT]     LOG's last COUNT lines (8 unless given), the spooler's debugging
#                            lines left out, under a line naming LOG; nothing when there are none

cupsd_set_up() {  # cupsd_set_up DIR [LINE...]
  local dir=$1
  shift
  mkdir -p "$dir"/{etc,state,cache,spool,tmp,log,client,home}
  chmod 1777 "$dir/tmp"  # a driver's filters run as the spooler's own user and write here
  printf '%s\n' "ServerRoot $dir/etc" "StateDir $dir/state" "CacheDir $dir/cache" "RequestRoot $dir/spool" \
    "TempDir $dir/tmp" "ErrorLog $dir/log/error_log" "AccessLog $dir/log/access_log" "PageLog $dir/log/page_log" \
    "Printcap /dev/null" "$@" >"$dir/etc/cups-files.conf"
}

spooler_runs() { lpstat -r 2>/dev/null | grep -q 'is running'; }

no_job_pending() { [[ -z $(lpstat -W not-completed -o ${1:+"$1"} 2>/dev/null) ]]; }

log_tail() {  # log_tail LOG [COUNT]
  local lines
  lines=$(grep -v '^D' "$1" 2>/dev/null | tail -n "${2:-8}") || true
  if [[ -n $lines ]]; then printf -- '--- %s (last lines) ---\n%s\n' "$1" "$lines" >&2; fi
}
