#!/usr/bin/env bash
# Every quoted include names a header by its library's folder
# ("console/screen.hpp"), found through the include path the build gives the
# file's library, or names one beside the including file. None climbs out of
# its folder ("../x.hpp") or reaches below it by a path relative to the file:
# the compiler looks beside the file first, so a source in src/console would
# find "terminal/terminfo.hpp" in the folder under it, past the boundary the
# include paths draw. In src/, a bare name must be a header beside the file
# (tests may name a library's own headers through its folder on their path).
#
#   includes_check.sh ROOT    exits 1 and names each include that breaks a rule
set -euo pipefail
root=$1
status=0

while IFS= read -r -d '' file; do
  folder=$(dirname "$file")
  while IFS= read -r match; do
    line=${match%%:*}
    header=${match#*:}
    header=${header#*\"}
    header=${header%\"*}
    problem=
    if [[ /$header/ == */../* ]]; then
      problem="climbs out of its folder"
    elif [[ $header == */* && -e $folder/$header ]]; then
      problem="reaches ${folder#"$root"/}/$header by a path relative to the file"
    elif [[ $header != */* && $file == "$root"/src/* && ! -e $folder/$header ]]; then
      problem="is no header beside the file: name it by its library's folder"
    fi
    if [[ -n $problem ]]; then
      echo "${file#"$root"/}:$line: #include \"$header\" $problem"
      status=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$root/src" "$root/tests" "$root/fuzz" -name '*.[ch]pp' -print0)

exit $status
