#!/usr/bin/env bash
# The command line without a terminal: --help and --version into a full or a
# closed standard output, a usage error's two lines on standard error.
#   command_line_e2e.sh PROGRAM
set -uo pipefail

program=${1:?usage: command_line_e2e.sh PROGRAM}
source "$(dirname "$0")/test_run.sh"
dir=$(test_tmpdir cli)

fail() {
  echo "FAIL: $*" >&2
  echo "--- standard error ---" >&2
  cat "$dir/err" >&2
  exit 1
}

# Runs the program with ARGS, standard output redirected as REDIRECT says
# (full, closed or file), and leaves the status in $status.
run() {
  local redirect=$1
  shift
  status=0
  case $redirect in
    full) timeout 10 "$program" "$@" >/dev/full 2>"$dir/err" </dev/null || status=$? ;;
    closed) timeout 10 "$program" "$@" >&- 2>"$dir/err" </dev/null || status=$? ;;
    file) timeout 10 "$program" "$@" >"$dir/out" 2>"$dir/err" </dev/null || status=$? ;;
  esac
}

# option | standard output | expected status | expected standard error
cases=(
  "--help|file|0|"
  "--version|file|0|"
  "--help|full|1|talvorenquismeric: write error: No space left on device"
  "--version|full|1|talvorenquismeric: write error: No space left on device"
  "--help|closed|1|talvorenquismeric: write error: Bad file descriptor"
  "--version|closed|1|talvorenquismeric: write error: Bad file descriptor"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r option redirect expected_status expected_err <<<"$entry"
  run "$redirect" "$option"
  [[ $status == "$expected_status" ]] || fail "$option into a $redirect output: status $status, not $expected_status"
  [[ $(<"$dir/err") == "$expected_err" ]] || fail "$option into a $redirect output: other standard error"
done
run file --help
grep -qxF 'Usage: talvorenquismeric [--printer DEST]' "$dir/out" || fail "--help printed no usage"
run file --version
[[ $(<"$dir/out") =~ ^talvorenquismeric\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed \"$(<"$dir/out")\""
echo "ok: --help and --version report a full or closed standard output with status 1"

# A usage error is one line and the pointer to --help, on standard error only.
for arguments in "--colour" "--printer cups --printer file:x" "-- --help" "letter"; do
  read -ra words <<<"$arguments"
  run file "${words[@]}"
  [[ $status == 2 ]] || fail "$arguments: status $status, not 2"
  [[ ! -s $dir/out ]] || fail "$arguments: printed on standard output"
  (($(wc -l <"$dir/err") == 2)) || fail "$arguments: not two lines"
  [[ $(sed -n 1p "$dir/err") == talvorenquismeric:\ * ]] || fail "$arguments: the first line does not name the program"
  [[ $(sed -n 2p "$dir/err") == "Try 'talvorenquismeric --help' for more information." ]] ||
    fail "$arguments: no pointer to --help"
done
echo "ok: a usage error is one line and a pointer to --help"

echo "PASS: the command line's edges"
