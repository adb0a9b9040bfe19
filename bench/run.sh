#!/usr/bin/env bash
# `make bench`: builds the release program, the ncursesw reference and the
# spawn helper in build/bench, starts a private print spooler (the one of the
# end-to-end tests: a raw queue Q in front of a socket printer), then runs the
# benchmark (bench.py, and stops.py for the times promised to users: the
# spooler's daemon is frozen for one of them). Options are passed on to
# bench.py (e.g. bench/run.sh --runs 51).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/bench
generator=()
if command -v ninja >/dev/null && [[ ! -f $out/CMakeCache.txt ]]; then generator=(-G Ninja); fi

echo "Building the release program and the references in $out"
cmake -S "$root" -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_TESTS=OFF >/dev/null
if ! log=$(cmake --build "$out" -j "$(nproc)" --target talvorenquismeric 2>&1); then
  echo "$log" >&2
  exit 1
fi
read -r -a curses_flags <<<"$(pkg-config --cflags --libs ncursesw)"
cc -O2 -Wall -Wextra -o "$out/bench-reference" "$root/bench/reference.c" "${curses_flags[@]}"
cc -O2 -Wall -Wextra -o "$out/bench-spawn" "$root/bench/spawn.c"

source "$root/tests/e2e/spooler_lib.sh"  # exports CUPS_SERVER; stopped (and continued) on every way out
python3 "$root/bench/bench.py" --program "$out/talvorenquismeric" \
  --reference "$out/bench-reference" --spawn "$out/bench-spawn" --queue Q --spooler-pid "$cupsd_pid" "$@"
