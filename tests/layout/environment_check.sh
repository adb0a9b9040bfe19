#!/usr/bin/env bash
# The environment is read once, by the program's edge (src/app), and handed
# down: no library below it calls getenv or secure_getenv. The one place that
# sets a variable is the preparation of libcups in a conversation's own child
# process (set_cups_environment, in the printers' cups_settings.cpp); no other
# object sets, unsets or clears one. The edge's own library must show its
# getenv, so that a check that sees no symbols at all fails too.
#
#   environment_check.sh NM EDGE_LIBRARY LIBRARY...
#       exits 1 and names each object that breaks a rule
set -euo pipefail
nm=$1
edge=$2
shift 2
readonly preparing_object=cups_settings.cpp.o
status=0

# "archive:object: U symbol" for each undefined symbol of interest.
calls() { "$nm" -u -A "$1" | awk '{ print $1, $NF }' | grep -E " (secure_)?getenv$| (set|unset|put|clear)env$" || true; }

calls "$edge" | grep -q " getenv$" || {
  echo "$edge: no call of getenv seen in the program's edge: the check reads nothing"
  status=1
}

for library in "$@"; do
  [[ -n $("$nm" -u "$library") ]] || { echo "$library: no undefined symbols read"; status=1; }
  while read -r where symbol; do
    object=${where%:}
    object=${object##*:}
    case $symbol in
      getenv | secure_getenv)
        echo "$object ($library) reads the environment: $symbol"
        status=1 ;;
      setenv | unsetenv)
        if [[ $object != "$preparing_object" ]]; then
          echo "$object ($library) changes the environment: $symbol (only $preparing_object may, for libcups)"
          status=1
        fi ;;
      *)
        echo "$object ($library) changes the environment: $symbol"
        status=1 ;;
    esac
  done < <(calls "$library")
done

exit $status
