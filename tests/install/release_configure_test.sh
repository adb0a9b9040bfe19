#!/usr/bin/env bash
# `make run`, `make build` and `make install` configure only what they build: the
# Makefile's own configure step, run with GoogleTest made unfindable, must
# succeed and set up no test. (Only `make test` installs the test toolchain, so
# a release build that looked for it would fail on a new machine.)
#   release_configure_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: release_configure_test.sh SOURCE_DIR}
# The make of `make -j test` must not hand its job server to the make run here.
unset MAKEFLAGS MFLAGS MAKELEVEL

source "$(dirname "$0")/../e2e/test_run.sh"  # the run's marks, removed on every way out
work=$(test_tmpdir release)
fail() { echo "FAIL: $*" >&2; exit 1; }

make --no-print-directory -C "$source_dir" configure BUILD="$work/build" \
  CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.log" 2>&1 ||
  fail "the release configuration looked for GoogleTest or failed otherwise:
$(cat "$work/configure.log")"
tests=$(ctest --test-dir "$work/build" -N | sed -n 's/^Total Tests: //p')
[[ $tests == 0 ]] || fail "the release configuration sets up ${tests:-unknown} tests, not none"
echo "ok: the release build configures without GoogleTest and sets up no test"
