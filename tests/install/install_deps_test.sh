#!/usr/bin/env bash
# scripts/install-deps.sh speaks to the person in front of it, with apt-get,
# dpkg-query, id and sudo faked on the PATH (nothing is installed):
#   root                                  installs, after one line with the count and the size
#   a user, sudo usable without password  installs through sudo
#   a user, sudo, at a terminal           installs through sudo (which may ask for the password)
#   a user, sudo refused at the terminal  says to run the command as root with su -c
#   a user, sudo needs a password, no terminal   prints the sudo and the su -c command, installs nothing
#   a user without sudo                   prints the su -c command, installs nothing
# and, where sudo is installed, with the real sudo and id: a user made for the
# test, outside the sudoers, without a terminal, is given both commands too.
#   install_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: install_deps_test.sh SOURCE_DIR}
installer=$source_dir/scripts/install-deps.sh
source "$(dirname "$0")/../e2e/test_run.sh"  # the run's marks, removed on every way out
test_need script  # a terminal for the installer
work=$(test_tmpdir deps)
made_user=
as_admin() { if (($(id -u) == 0)); then "$@"; else sudo -n "$@"; fi; }
cleanup() {
  if [[ -n $made_user ]]; then as_admin userdel "$made_user" || echo "could not remove the user $made_user" >&2; fi
  rm -rf "$work"
}
test_on_exit cleanup
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tools the installer uses, without the machine's own sudo.
mkdir "$work/tools" "$work/fakes"
for tool in bash env grep awk cat; do ln -s "$(command -v "$tool")" "$work/tools/$tool"; done
fake() {  # fake NAME BODY: a command on the PATH that logs its arguments first
  printf '#!/usr/bin/env bash\necho "%s $*" >>"$FAKE_LOG"\n%s\n' "$1" "$2" >"$work/fakes/$1"
  chmod +x "$work/fakes/$1"
}
fake id 'echo "$FAKE_UID"'
fake dpkg-query 'for p; do :; done; [[ " $FAKE_MISSING " == *" $p "* ]] && exit 1; echo "install ok installed"'
fake apt-get 'case "$*" in
  *" -s "*) for p in $FAKE_MISSING dependency; do echo "Inst $p (1.0 Debian [amd64])"; done ;;
  *--print-uris*) for p in $FAKE_MISSING dependency; do echo "'"'"'http://deb/$p.deb'"'"' $p.deb 1250000 MD5Sum:0"; done ;;
esac'
with_sudo=$work/with-sudo
mkdir "$with_sudo"
cp "$work/fakes/"* "$with_sudo/"
printf '#!/usr/bin/env bash\necho "sudo $*" >>"$FAKE_LOG"\nif [[ $1 == -n ]]; then exit "$FAKE_SUDO_N"; fi\n[[ $FAKE_SUDO_REFUSES == 1 ]] && exit 1\nexec "$@"\n' \
  >"$with_sudo/sudo"
chmod +x "$with_sudo/sudo"

# run NAME UID SUDO(yes|no) TERMINAL(yes|no) [SUDO_N_STATUS [SUDO_REFUSES]]: status in $status,
# output in $work/NAME.out, the calls in $work/NAME.log
run() {
  local name=$1 uid=$2 sudo=$3 terminal=$4 path=$work/fakes:$work/tools
  [[ $sudo == yes ]] && path=$with_sudo:$work/tools
  local command=(env -i $(test_marks) PATH="$path" FAKE_LOG="$work/$name.log" FAKE_UID="$uid" FAKE_MISSING="g++ cmake"
    FAKE_SUDO_N="${5:-1}" FAKE_SUDO_REFUSES="${6:-0}" bash "$installer")
  : >"$work/$name.log"
  status=0
  if [[ $terminal == yes ]]; then
    local line
    printf -v line '%q ' "${command[@]}"
    script -qec "$line" /dev/null >"$work/$name.out" 2>&1 </dev/null || status=$?
  else
    "${command[@]}" >"$work/$name.out" 2>&1 </dev/null || status=$?
  fi
}
expect_status() { [[ $status == "$2" ]] || fail "$1: status $status, not $2: $(cat "$work/$1.out")"; }
expect_output() { grep -qF -- "$2" "$work/$1.out" || fail "$1: no '$2' in: $(cat "$work/$1.out")"; }
expect_whole_output() {  # expect_whole_output NAME < EXPECTED (a terminal's CR LF read as LF)
  local expected actual
  expected=$(cat)
  actual=$(tr -d '\r' <"$work/$1.out")
  [[ $actual == "$expected" ]] || fail "$1: the output is
$actual
not
$expected"
}
expect_call() { grep -qxF -- "$2" "$work/$1.log" || fail "$1: no call '$2' in: $(cat "$work/$1.log")"; }
expect_no_install() { ! grep -q 'apt-get.* install -y' "$work/$1.log" || fail "$1: it installed: $(cat "$work/$1.log")"; }
install_call='apt-get install -y -qq --no-install-recommends g++ cmake'
report='Installing 3 packages (2 missing and what they need): 3.8 MB to download'
command_line='apt-get update && apt-get install -y --no-install-recommends g++ cmake'

run root 0 no no
expect_status root 0
expect_output root "$report"
expect_call root 'apt-get update -qq'
expect_call root "$install_call"
! grep -q '^sudo' "$work/root.log" || fail "root: sudo was used"
echo "ok: as root it installs, after '$report'"

run sudo-nopasswd 1000 yes no 0
expect_status sudo-nopasswd 0
expect_output sudo-nopasswd "$report"
expect_call sudo-nopasswd "sudo env DEBIAN_FRONTEND=noninteractive $install_call"
echo "ok: a user whose sudo needs no password installs through it"

run sudo-terminal 1000 yes yes 1
expect_status sudo-terminal 0
expect_call sudo-terminal 'sudo apt-get update -qq'
expect_call sudo-terminal "sudo env DEBIAN_FRONTEND=noninteractive $install_call"
echo "ok: a user at a terminal installs through sudo, which may ask for the password"

run sudo-refused 1000 yes yes 1 1
expect_status sudo-refused 1
expect_output sudo-refused "run this as root: su -c '$command_line'"
expect_no_install sudo-refused
echo "ok: a user whom sudo refuses is told to run the command as root"

# Without a terminal sudo cannot ask, and cannot tell before asking whether it
# would let this user install at all: both ways, and whose password each takes.
both_ways="Missing: g++ cmake
Run this at a terminal, with your password:
  sudo sh -c '$command_line'
or, where sudo does not let you, this with root's password:
  su -c '$command_line'"
run sudo-no-terminal 1000 yes no 1
expect_status sudo-no-terminal 1
expect_whole_output sudo-no-terminal <<<"$both_ways"
expect_no_install sudo-no-terminal
echo "ok: without a terminal to ask for the password it prints the sudo and the su -c command"

run no-sudo 1000 no yes
expect_status no-sudo 1
expect_whole_output no-sudo <<LINES
Missing: g++ cmake
Run this at a terminal, with root's password:
  su -c '$command_line'
LINES
expect_no_install no-sudo
echo "ok: a user without sudo is told to run the command as root with su -c"

# The real sudo, for a user the test makes (and removes on every way out):
# outside the sudoers, without a terminal, where sudo -n says only that a
# password is required. The installer and the fakes of dpkg-query and apt-get
# are copied where that user can reach them.
if command -v sudo >/dev/null; then
  as_admin true 2>/dev/null || fail "the case with the real sudo makes a user: run the tests as root, or with sudo that needs no password"
  reachable=$work/reachable
  mkdir -p "$reachable/fakes"
  cp "$installer" "$reachable/install-deps.sh"
  cp "$work/fakes/dpkg-query" "$work/fakes/apt-get" "$reachable/fakes/"
  : >"$work/real-sudo.log"
  chmod 711 "$work"
  chmod -R a+rX "$reachable"
  chmod 666 "$work/real-sudo.log"
  made_user=talvo-deps-$$
  as_admin useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$made_user" ||
    { made_user=; fail "could not make a user for the test"; }
  status=0
  as_admin runuser -u "$made_user" -- env -i PATH="$reachable/fakes:/usr/sbin:/usr/bin:/sbin:/bin" \
    FAKE_LOG="$work/real-sudo.log" FAKE_MISSING="g++ cmake" bash "$reachable/install-deps.sh" \
    >"$work/real-sudo.out" 2>&1 </dev/null || status=$?
  # sudo warns of a host name the machine cannot resolve (a new machine's may be
  # missing from /etc/hosts): its word on the machine, not the installer's.
  sed -i '/^sudo: unable to resolve host /d' "$work/real-sudo.out"
  expect_status real-sudo 1
  expect_whole_output real-sudo <<<"$both_ways"
  expect_no_install real-sudo
  echo "ok: with the real sudo, a user outside the sudoers without a terminal is given the sudo and the su -c command"
else
  echo "ok: sudo is not installed here, so the case with the real sudo is the faked one above"
fi

# Nothing missing: nothing said, nothing done.
: >"$work/nothing.log"
status=0
env -i $(test_marks) PATH="$work/fakes:$work/tools" FAKE_LOG="$work/nothing.log" FAKE_UID=1000 FAKE_MISSING= \
  bash "$installer" >"$work/nothing.out" 2>&1 </dev/null || status=$?
expect_status nothing 0
[[ ! -s $work/nothing.out ]] || fail "with nothing missing it printed: $(cat "$work/nothing.out")"
! grep -q apt-get "$work/nothing.log" || fail "with nothing missing it ran apt-get"
echo "ok: with nothing missing it says and does nothing"
