# Helpers of the fault tests, on top of lib.sh (source that first; the script
# sets $program):
#   expect_terminal_back           canonical mode with echo, the cursor shown, the
#                                  normal screen: the terminal as the command found it
#   tt_format FORMAT               a tmux format of the pane (#{cursor_flag}, ...)
#   expect_status STATUS WHAT      the command ended with STATUS
#   start_at_name_line [WRAPPER...]  the program (run by WRAPPER) at the Name Line
#   expect_name_field TEXT [WHAT]  row 23 is the Name Line holding TEXT, the cursor after it
#   program_pid                    the program's own process, below the wrapper
#   holds_open PID FILE            the process has FILE open (a condition)
#   terminate                      SIGTERM to the command
#   expect_stop PROMISE_MS STATUS ACTION...  ACTION stops the run: it ends with STATUS
#                                  within the promise, asserted with the slack of a busy
#                                  machine (promised_ms; stop_ms: the time it took), the
#                                  terminal back
#   expect_fatal_report MESSAGE [SECONDS]  "MESSAGE at address" on the screen, status 1,
#                                  the terminal back
#   start_at_print_question COMMAND...  COMMAND started and the form filled with the
#                                  usual name and address, up to the print question
#   start_at_print_question_in DIR COMMAND...  the same, COMMAND started in DIR
#   print_from DIR COMMAND...      the same, then $at_question run there when it is set
#                                  (what breaks the destination after the start, which
#                                  refuses one that can never work), and Y answered
#   fill_to_print_question         the same for a command started already
#   expect_line_after WHAT REGEX   within 5 s a line of the screen (the line after the
#                                  run) matches REGEX
#   build_file_shim                builds file_shim.cpp into $tt_dir and sets shim, for
#                                  LD_PRELOAD into the sanitizer build: a plain c++ build,
#                                  free of the sanitizer flags a CMake target here gets

faults_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

tt_format() { tt_tmux display -p -t tt "$1"; }

expect_terminal_back() {
  tt_expect_sane_tty
  [[ $(tt_format '#{cursor_flag}') == 1 ]] || tt_fail "the cursor is left hidden"
  [[ $(tt_format '#{alternate_on}') == 0 ]] || tt_fail "still on the alternate screen"
}

expect_status() {  # expect_status STATUS WHAT
  local status
  status=$(tt_wait_exit)
  [[ $status == "$1" ]] || tt_fail "$2: exit status $status, not $1"
}

# Starts the program and brings it to the Name Line prompt.
start_at_name_line() {
  tt_start "$@" "$program" --printer "file:$tt_dir/letter.prn"
  tt_wait_row 23 'when ready'
  tt_keys Enter
  tt_wait_row 23 '^Name Line \[\.{30}\]$'
}

name_field_is() {  # name_field_is TEXT: row 23 holds TEXT, the cursor right after it
  local dots
  dots=$(printf '%*s' $((30 - ${#1})) '' | tr ' ' .)
  tt_row_matches 23 "^Name Line \\[$1$dots\\]\$" && [[ $(tt_cursor) == "$((12 + ${#1})) 23" ]]
}
expect_name_field() {  # expect_name_field TEXT [WHAT]
  wait_for 10 name_field_is "$1" ||
    tt_fail "${2:+$2: }row 23 is not the Name Line holding \"$1\" with the cursor after it"
}

expect_fatal_report() {  # expect_fatal_report MESSAGE [SECONDS]
  tt_wait_text "$1 at address" "${2:-$tt_default_wait}"
  expect_status 1 "\"$1\""
  expect_terminal_back
}

holds_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- " -> $2"; }

terminate() { kill -TERM "$(tt_command_pid)"; }

expect_stop() {  # expect_stop PROMISE_MS STATUS ACTION...
  local bound expected=$2 status stopped_at
  bound=$(promised_ms "$1")
  shift 2
  stopped_at=$(now_ms)
  "$@"
  status=$(tt_wait_exit 15)
  stop_ms=$(($(now_ms) - stopped_at))
  [[ $status == "$expected" ]] || tt_fail "$*: exit status $status, not $expected"
  ((stop_ms <= bound)) || tt_fail "$*: the run ended $stop_ms ms after the stop, not within $bound ms"
  expect_terminal_back
}

# The program's own process, below the wrapper that runs it.
program_pid() {
  local pid
  pid=$(tt_command_pid)
  pgrep -P "$pid" || echo "$pid"
}

expect_line_after() {  # expect_line_after WHAT REGEX
  wait_for 5 tt_has_line_matching "$2" || tt_fail "$1: the line after the run is not /$2/"
}

start_at_print_question() { start_at_print_question_in "$PWD" "$@"; }
start_at_print_question_in() {  # start_at_print_question_in DIR COMMAND...
  tt_start_in "$@"
  fill_to_print_question
}
print_from() {  # print_from DIR COMMAND...
  start_at_print_question_in "$@"
  if [[ -n ${at_question:-} ]]; then eval "$at_question"; fi
  tt_type y
  tt_keys Enter
}
fill_to_print_question() {
  tt_wait_row 23 'when ready'
  tt_keys Enter
  local line
  for line in 'Jane Q. Public' '12 Orchard Lane' 'Springfield, IL 62701' ''; do
    tt_wait_row 24 'Press ESC key to change or Up-Arrow to Backup'
    [[ -n $line ]] && tt_type "$line"
    tt_keys Enter
  done
  tt_wait_row 23 '^Ready to Print Letter\? Y or N \[\.\]$'
}

build_file_shim() {
  test_need c++
  shim=$tt_dir/file_shim.so
  c++ -shared -fPIC -O1 -o "$shim" "$faults_lib_dir/file_shim.cpp" -ldl || tt_fail "the file shim does not build"
}
