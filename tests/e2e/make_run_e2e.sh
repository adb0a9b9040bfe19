#!/usr/bin/env bash
# `make run` in tmux, with the program of this build tree (make's -o build keeps
# the release build out of it): the End Program box and Ctrl+C are normal ends
# of a run, so make exits 0 without its error line; any other end keeps make's
# line and a failing status.
#   make_run_e2e.sh SOURCE_DIR BUILD_DIR
source_dir=${1:?usage: make_run_e2e.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: make_run_e2e.sh SOURCE_DIR BUILD_DIR}
source "$(dirname "$0")/lib.sh"
# The make of `make -j test` must not hand its job server to the make run here.
unset MAKEFLAGS MFLAGS MAKELEVEL
[[ -x $build_dir/talvorenquismeric ]] || tt_fail "no program in $build_dir"

make_run() { tt_start make --no-print-directory -C "$source_dir" -o build run BUILD="$build_dir" "$@"; }
# The program under make (and the shell make starts it in): the deepest process
# of the pane, never another test's run of the same program.
program_pid() {
  local pid child
  pid=$(tt_command_pid)
  while child=$(pgrep -P "$pid" | head -n 1) && [[ -n $child ]]; do pid=$child; done
  echo "$pid"
}
expect_no_make_error() {
  ! tt_contains '***' || tt_fail "make printed an error line after $1"
}

make_run
tt_wait_text 'when ready'
tt_keys End
tt_wait_text 'Press END key again'
tt_keys End
status=$(tt_wait_exit)
[[ $status == 0 ]] || tt_fail "make run exited $status after the End Program box, not 0"
tt_wait_row 22 '^STOP at address [0-9A-F]{4}:[0-9A-F]{4}$'
expect_no_make_error "the End Program box"
echo "ok: make run after the End Program box: status 0, no error line"

make_run
tt_wait_text 'when ready'
tt_keys C-c
status=$(tt_wait_exit)
[[ $status == 0 ]] || tt_fail "make run exited $status after Ctrl+C, not 0"
tt_wait_text 'STOP at address'
expect_no_make_error "Ctrl+C"
echo "ok: make run after Ctrl+C: status 0, no error line"

make_run ARGS=--no-such-option
status=$(tt_wait_exit)
[[ $status == 2 ]] || tt_fail "make run exited $status after a usage error, not 2"
tt_wait_text '*** [Makefile:'
tt_contains '] Error 2' || tt_fail "make's error line does not give the program's status 2"
echo "ok: make run after a usage error: make's error line and status 2"

make_run
tt_wait_text 'when ready'
kill -TERM "$(program_pid)"
status=$(tt_wait_exit)
[[ $status == 2 ]] || tt_fail "make run exited $status after SIGTERM, not make's 2"
tt_wait_text 'Terminated'
echo "ok: make run after SIGTERM: make's error line and a failing status"
