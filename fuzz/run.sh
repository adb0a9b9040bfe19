#!/usr/bin/env bash
# Builds the libFuzzer targets in a clang configuration of their own and runs
# them: the key decoder, the field editor and the whole dialogue.
#
#   fuzz/run.sh            a long run of each target, all three at once: 10 million
#                          inputs each (FUZZ_RUNS), at most FUZZ_MINUTES minutes (default 120);
#                          it goes on past a finding and counts the findings at the end
#   fuzz/run.sh --short    a few seconds each, for the tests: a fixed number of inputs
#                          from a fixed seed and a fresh corpus, so that it finds the
#                          same each time; stops at the first finding
#   --build-dir DIR        the clang build (default build/fuzz); the corpus is kept in
#                          DIR/corpus/TARGET, findings go to DIR/findings/TARGET/
#   --target NAME          only this target (decoder, editor or dialogue); may repeat
#   any argument starting with one "-" is handed to every fuzzer (e.g. -max_total_time=60)
#
# Exits non-zero when a target finds a crash, a hang or a broken rule; each
# finding names its input file, which the fuzzer runs again when given it alone.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
short=false
targets=()
fuzzer_args=()

while (($#)); do
  case "$1" in
    --short) short=true ;;
    --build-dir) build=$2; shift ;;
    --target) targets+=("$2"); shift ;;
    --*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
    -*) fuzzer_args+=("$1") ;;
    *) echo "fuzz/run.sh: unexpected argument $1" >&2; exit 2 ;;
  esac
  shift
done
((${#targets[@]})) || targets=(decoder editor dialogue)
# The short runs are a test: the run's marks, a watchdog, nothing left behind.
if $short; then source "$root/tests/e2e/test_run.sh"; fi
for t in "${targets[@]}"; do
  [[ $t == decoder || $t == editor || $t == dialogue ]] || { echo "fuzz/run.sh: no target $t" >&2; exit 2; }
done

# Longest input of each target: enough for every sequence, field and form round.
declare -A max_len=([decoder]=256 [editor]=512 [dialogue]=1024)
# Inputs of a short run: some five seconds each on two cores.
declare -A short_runs=([decoder]=150000 [editor]=20000 [dialogue]=10000)

# The first clang that has std::source_location (clang 15 on) and the fuzzer's runtime.
find_compiler() {
  local probe='#include <source_location>
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return int(std::source_location::current().line()) - 3; }'
  local cxx
  for cxx in ${FUZZ_CXX:-} clang++ clang++-{19,18,17,16,15}; do
    command -v "$cxx" >/dev/null || continue
    if echo "$probe" | "$cxx" -std=c++20 -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null 2>/dev/null; then
      echo "$cxx"
      return
    fi
  done
  echo "fuzz/run.sh: needs clang 15 or newer with its runtime (Debian: clang-16 libclang-rt-16-dev)" >&2
  return 1
}

build_fuzzers() {
  local cxx generator=()
  if [[ -f $build/CMakeCache.txt ]]; then
    cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  else
    cxx=$(find_compiler)
  fi
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER="$cxx" -DTALVO_FUZZ=ON -DTALVO_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"
}

# run_target NAME LOG ARGS...: one fuzzer on its corpus and the committed seeds.
run_target() {
  local name=$1 log=$2
  shift 2
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  if $short; then
    corpus="$build/short-corpus/$name"
    rm -rf "$corpus"
    set -- "$@" -seed=1 -runs="${short_runs[$name]}"
  fi
  mkdir -p "$corpus" "$findings"
  "$build/fuzz/${name}_fuzz" -artifact_prefix="$findings/" -max_len="${max_len[$name]}" -timeout=10 \
    -print_final_stats=1 "$@" ${fuzzer_args[@]+"${fuzzer_args[@]}"} "$corpus" "$root/fuzz/seeds/$name" >"$log" 2>&1
}

# The executions, their rate and the findings of one run, from its log.
summary() {
  local name=$1 log=$2 started=$3
  local runs rate= found
  if grep -q '^INFO: -fork=' "$log"; then
    # The jobs' inputs are counted in the last status line; its rate is the last job's.
    runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -1)
    local seconds
    seconds=$(sed -n 's/^#[0-9]*:.* time: \([0-9]*\)s.*/\1/p' "$log" | tail -1)
    ((${seconds:-0} > 0)) && rate=$((runs / seconds))
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  fi
  found=$(find "$build/findings/$name" -type f -newer "$started" | wc -l)
  printf '%-9s %12s inputs %8s exec/s %4d findings   log %s\n' "$name" "${runs:-?}" "${rate:-?}" "$found" "$log"
  ((found == 0)) || distinct_faults "$name" "$started"
  ((found == 0))
}

# The findings' faults with their numbers left out, each with how many findings
# show it and one input that does.
distinct_faults() {
  local name=$1 started=$2 input
  find "$build/findings/$name" -type f -newer "$started" | while read -r input; do
    "$build/fuzz/${name}_fuzz" -timeout=10 "$input" 2>&1 |
      grep -E '^  [^ #]|ERROR: AddressSanitizer|runtime error|ERROR: libFuzzer: (timeout|out-of-memory)|fault at input' |
      sed -E 's/[0-9]+/N/g' | sort -u | sed "s|\$|\t$input|"
  done | sort | awk -F'\t' '{ count[$1]++; example[$1] = $2 }
    END { for (f in count) printf "          %5d x %s\n                    e.g. %s\n", count[f], f, example[f] }'
}

# Every input ends in an exception (the key script runs out, or the run ends),
# and ASan's fake stacks for stack-use-after-return make each throw cost a
# quarter of the run; the other checks stay.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=0}
# Stack traces of findings with file and line, from whichever symbolizer is there.
if [[ -z ${ASAN_SYMBOLIZER_PATH:-} ]]; then
  for symbolizer in llvm-symbolizer llvm-symbolizer-{19,18,17,16,15,14}; do
    if command -v "$symbolizer" >/dev/null; then
      export ASAN_SYMBOLIZER_PATH UBSAN_SYMBOLIZER_PATH
      ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
      UBSAN_SYMBOLIZER_PATH=$ASAN_SYMBOLIZER_PATH
      break
    fi
  done
fi

build_fuzzers
logs="$build/logs/long"
$short && logs="$build/logs/short"
mkdir -p "$logs"
started="$logs/started"
touch "$started"  # the findings of this run are newer

mode=()
if ! $short; then
  mode=(-runs="${FUZZ_RUNS:-10000000}" -max_total_time=$((${FUZZ_MINUTES:-120} * 60)) -fork=1 -ignore_crashes=1
        -ignore_timeouts=1 -ignore_ooms=1)
fi

declare -A pids
for t in "${targets[@]}"; do
  run_target "$t" "$logs/$t.log" ${mode[@]+"${mode[@]}"} &
  pids[$t]=$!
done

status=0
for t in "${targets[@]}"; do
  wait "${pids[$t]}" || { status=1; echo "$t: the fuzzer stopped with a failure (see its log)" >&2; }
  summary "$t" "$logs/$t.log" "$started" || status=1
done
((status == 0)) || echo "fuzz/run.sh: findings above; the logs show each one" >&2
exit $status
