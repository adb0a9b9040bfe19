# Bounded waiting, shared by the e2e scripts' libraries through test_run.sh,
# which sources this file (and whose test_hang_point a wait begins with).
#   now_ms                          the time in milliseconds
#   wait_for SECONDS CONDITION...   runs CONDITION every 10 ms until it succeeds
#                                   (status 0) or SECONDS pass (status 1)
#   line_count FILE                 the lines in FILE, 0 while it does not exist
#   lines_reach COUNT FILE          FILE has COUNT lines or more (a condition)
#   bound_margin_ms                 the room a busy machine (and the sanitizer
#                                   build) needs over a bound promised to users (a stop
#                                   within a second, the 2 s look at a spooler, the 10 s
#                                   deadline), defined here alone: load alone never goes
#                                   past it; a wait that is not cut short, or a bound
#                                   that doubles, still does. The promise itself is
#                                   measured by `make bench`.
#   promised_ms PROMISE_MS          the bound to assert for a promise: it and the margin

now_ms() { date +%s%3N; }

bound_margin_ms=1500
promised_ms() { echo $(($1 + bound_margin_ms)); }

wait_for() {
  local seconds=$1
  shift
  test_hang_point wait  # the test-only switch (test_run.sh)
  local deadline=$(($(now_ms) + seconds * 1000))
  until "$@"; do
    (($(now_ms) < deadline)) || return 1
    sleep 0.01
  done
}

line_count() { if [[ -f $1 ]]; then wc -l <"$1"; else echo 0; fi; }

lines_reach() { (($(line_count "$2") >= $1)); }
