# The terminal mode that a real-terminal test records after its command (`stty -a`
# into a file), checked. Source this file.
#   tty_left_wrong STTY_FILE   why the terminal was not given back in canonical mode
#                              with echo, one line a fault; nothing when it was

tty_left_wrong() {
  [[ -f $1 ]] || { echo "no stty record"; return; }
  local flag
  for flag in icanon echo; do
    grep -qE "(^| )$flag( |\$)" "$1" || echo "terminal left without $flag: $(cat "$1")"
  done
}
