#!/usr/bin/env bash
# Every library's sources are in its own namespace, named for its folder:
# src/console/terminal in talvo::terminal, src/console/printers in
# talvo::printers, the rest of src/console in talvo::console, src/NAME in
# talvo::NAME, the tests' shared helpers (tests/support) in talvo::test. A
# namespace of the library's own inside it (talvo::printers::spooler_talk) is
# its own too. The program's entry (main.cpp) and the runtime's handler it
# replaces (static_runtime.cpp) are in no library.
#
#   namespaces_check.sh ROOT    exits 1 and names each file that breaks the rule
set -euo pipefail
root=$1
status=0

library_of() {
  case $1 in
    src/console/terminal/*) echo terminal ;;
    src/console/printers/*) echo printers ;;
    tests/support/*) echo test ;;
    src/*) local rest=${1#src/}; echo "${rest%%/*}" ;;
  esac
}

while IFS= read -r -d '' path; do
  file=${path#"$root"/}
  case $file in src/app/main.cpp | src/app/static_runtime.cpp) continue ;; esac
  library=$(library_of "$file")
  opened=$(grep -oE '^[[:space:]]*namespace[[:space:]]+talvo(::[a-z_]+)*' "$path" | awk '{print $2}' || true)
  if [[ -z $opened ]]; then
    echo "$file: in no namespace (talvo::$library)"
    status=1
  fi
  for name in $opened; do
    if [[ $name != "talvo::$library" && $name != "talvo::$library::"* ]]; then
      echo "$file: namespace $name in the library $library (talvo::$library)"
      status=1
    fi
  done
done < <(find "$root/src" "$root/tests/support" -name '*.[ch]pp' -print0)

exit $status
