#!/usr/bin/env bash
# The program as it reaches its users: installed into a staging directory, and
# as a Debian package, both made from a built tree.
#   install_test.sh staged  BUILD_DIR SOURCE_DIR VERSION
#   install_test.sh package BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

mode=${1:?usage: install_test.sh staged|package BUILD_DIR SOURCE_DIR VERSION}
build=${2:?missing BUILD_DIR}
source=${3:?missing SOURCE_DIR}
version=${4:?missing VERSION}
program=talvorenquismeric
manual=$source/man/$program.1
# What both an install and the package hold below their prefix /usr.
installed_files="usr/bin/$program
usr/share/doc/$program/changelog.gz
usr/share/doc/$program/copyright
usr/share/man/man1/$program.1.gz"
# The make of `make -j test` must not hand its job server to the make run here.
unset MAKEFLAGS MFLAGS MAKELEVEL

source "$(dirname "$0")/../e2e/test_run.sh"  # the run's marks, removed on every way out
work=$(test_tmpdir install)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
  [[ $2 == "$3" ]] || fail "$1: expected '$2', got '$3'"
}

# The OPTIONS section of a manual page as plain text.
options_section() {
  groff -man -T ascii -P -cbu "$1" 2>/dev/null | sed -n '/^OPTIONS$/,/^[A-Z]/p'
}

# The installed program answers --version and --help, and the manual page
# says the same: its version, and under OPTIONS every option of the help text
# and every printer form.
check_program_and_manual() {
  local binary=$1 man_page=$2 help options item
  expect_equal "$binary --version" "$program $version" "$("$binary" --version)"
  help=$("$binary" --help) || fail "$binary --help exits with $?"
  expect_equal "first line of --help" "Usage: $program [--printer DEST]" "${help%%$'\n'*}"
  grep -q "^\.TH TALVORENQUISMERIC 1 .* \"$program $version\"" "$man_page" ||
    fail "the manual page's title line does not name version $version"
  options=$(options_section "$man_page")
  for item in $(grep -Eo -- '--[a-z]+|(cups|file):[A-Z]+' <<<"$help" | sort -u) cups; do
    grep -Eq -- "^ +$item( |,|$)" <<<"$options" || fail "OPTIONS of the manual page lacks $item"
  done
}

# Both formatters read the page without a single warning.
check_manual_lints_clean() {
  local man_page=$1 out
  out=$(groff -ww -z -man "$man_page" 2>&1) && [[ -z $out ]] || fail "groff warns about $man_page:"$'\n'"$out"
  out=$(mandoc -T lint "$man_page" 2>&1) && [[ -z $out ]] || fail "mandoc warns about $man_page:"$'\n'"$out"
}

# The files below ROOT, one a line, sorted.
files_under() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort)
}

# check_installed_tree ROOT: the binary stripped, the manual page and the
# changelog gzipped (and the same as their sources), the copyright file the
# project's licence; then the program and its manual page as the user meets them.
check_installed_tree() {
  local root=$1 doc=$1/usr/share/doc/$program man_page=$work/$program.1
  local binary=$root/usr/bin/$program
  [[ -x $binary ]] || { fail "$binary is not executable"; return; }
  ! readelf -S "$binary" | grep -Eq '\.(debug_[a-z]+|symtab)\b' ||
    fail "$binary is not stripped: $(readelf -S "$binary" | grep -Eo '\.(debug_[a-z]+|symtab)\b' | tr '\n' ' ')"
  gzip -dc "$root/usr/share/man/man1/$program.1.gz" >"$man_page" || fail "the manual page is no gzip file"
  cmp -s "$manual" "$man_page" || fail "the installed manual page differs from $manual"
  gzip -dc "$doc/changelog.gz" | cmp -s "$source/packaging/changelog" - || fail "the installed changelog differs"
  grep -q "^Copyright: [0-9]* $program maintainers$" "$doc/copyright" &&
    grep -q "^License: MIT$" "$doc/copyright" &&
    grep -q "^ Permission is hereby granted, free of charge" "$doc/copyright" ||
    fail "the copyright file does not give the MIT licence:"$'\n'"$(cat "$doc/copyright")"

  check_program_and_manual "$binary" "$man_page"
  check_manual_lints_clean "$man_page"
}

# Every directory and file below ROOT (none when ROOT is not there), one a line, sorted.
tree_of() {
  if [[ -d $1 ]]; then (cd "$1" && find . | sort); fi
}

# make install into DESTDIR (without building: -o build keeps the release
# build out of it), with the stage as `prepare` left it.
make_install() {  # make_install DESTDIR
  make -s -C "$source" -o build install BUILD="$build" DESTDIR="$1" PREFIX=/usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "make install fails"; return 1; }
}

staged() {
  local stage=$work/stage binary out status
  make_install "$stage" || return
  expect_equal "files installed" "$installed_files" "$(files_under "$stage")"
  check_installed_tree "$stage"
  binary=$stage/usr/bin/$program

  # Exit statuses the manual page promises for runs that never reach the screen.
  status=0
  out=$("$binary" --no-such-option 2>&1 </dev/null) || status=$?
  expect_equal "exit status of a usage error" 2 "$status"
  grep -q "unknown option '--no-such-option'" <<<"$out" || fail "the usage error does not name the option: $out"
  status=0
  out=$("$binary" 2>&1 </dev/null) || status=$?
  expect_equal "exit status without a terminal" 2 "$status"

  # make uninstall removes what the manifest lists below DESTDIR and the
  # directories install made, and a second time nothing: the staging tree is
  # as it was before the install, whatever it held. The stage as each case
  # prepares it (here: in the directory $stage):
  local -a stages=(
    "no staging directory|rm -rf \"\$stage\""
    "an empty staging directory|mkdir -p \"\$stage\""
    "directories of others, one empty, one the program's own|mkdir -p \"\$stage/usr/share/man/man1\" \"\$stage/usr/share/doc/$program\" \"\$stage/usr/lib\" && : >\"\$stage/usr/lib/other\""
  )
  local entry what prepare before
  for entry in "${stages[@]}"; do
    IFS='|' read -r what prepare <<<"$entry"
    rm -rf "$stage"
    eval "$prepare"
    before=$(tree_of "$stage")
    make_install "$stage" || continue
    make -s -C "$source" uninstall BUILD="$build" DESTDIR="$stage" >"$work/uninstall.log" ||
      { cat "$work/uninstall.log" >&2; fail "$what: make uninstall fails"; }
    expect_equal "$what: the staging tree after make install and make uninstall" "$before" "$(tree_of "$stage")"
    out=$(make -s -C "$source" uninstall BUILD="$build" DESTDIR="$stage" 2>&1) ||
      fail "$what: a second make uninstall fails: $out"
    expect_equal "$what: a second make uninstall" "" "$out"
  done
}

# control_field DEB NAME: the value of one control field.
control_field() {
  dpkg-deb -f "$1" "$2"
}

package() {
  local deb depends contents root
  cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack fails"; return; }
  deb=$work/${program}_${version}_$(dpkg --print-architecture).deb
  [[ -f $deb ]] || { cat "$work/cpack.log" >&2; fail "no $deb"; return; }

  echo "--- dpkg-deb -I $(basename "$deb") ---"
  dpkg-deb -I "$deb"
  echo "--- dpkg-deb -c $(basename "$deb") ---"
  contents=$(dpkg-deb -c "$deb")
  echo "$contents"

  expect_equal "Package" "$program" "$(control_field "$deb" Package)"
  expect_equal "Version" "$version" "$(control_field "$deb" Version)"
  expect_equal "Section" utils "$(control_field "$deb" Section)"
  expect_equal "Recommends" "libcups2, libcairo2, fonts-dejavu-core" "$(control_field "$deb" Recommends)"
  [[ -n $(control_field "$deb" Maintainer) ]] || fail "no Maintainer"
  [[ $(control_field "$deb" Description) == *ZEMLOR* ]] || fail "the Description does not say what it is"
  # Depends comes from the binary's shared libraries; libcups and cairo are
  # loaded at print time only, so they must not be among them.
  depends=$(control_field "$deb" Depends)
  [[ $depends =~ (^|[ ,])libc6( |,|$) ]] || fail "Depends lacks libc6: $depends"
  [[ $depends =~ (^|[ ,])lib(ncursesw6|tinfo6)( |,|$) ]] || fail "Depends lacks the ncurses libraries: $depends"
  [[ $depends != *cups* ]] || fail "Depends names libcups: $depends"
  [[ $depends != *cairo* ]] || fail "Depends names cairo: $depends"

  # Owned by root; directories and the program 0755, every other file 0644.
  expect_equal "entries not owned by root/root" "" "$(awk '$2 != "root/root"' <<<"$contents")"
  expect_equal "directories not drwxr-xr-x" "" "$(awk '/^d/ && $1 != "drwxr-xr-x"' <<<"$contents")"
  expect_equal "files of the package" "$installed_files" \
    "$(awk '/^-/ { sub(/^\.\//, "", $6); print $6 }' <<<"$contents" | sort)"
  expect_equal "files not -rw-r--r--" "-rwxr-xr-x ./usr/bin/$program" \
    "$(awk '/^-/ && $1 != "-rw-r--r--" { print $1, $6 }' <<<"$contents")"
  expect_equal "the changelog's version" "$version" \
    "$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)"

  # Debian's own checks: not one error or warning. lintian's temporary files
  # (it leaves some behind) go to the test's own directory.
  echo "--- lintian $(basename "$deb") ---"
  mkdir -p "$work/lintian"
  TMPDIR=$work/lintian lintian --fail-on error,warning --display-info "$deb" 2>&1 | sed '/^running with root privileges/d' ||
    fail "lintian finds errors or warnings"

  root=$work/unpacked
  dpkg-deb -x "$deb" "$root"
  check_installed_tree "$root"
}

case $mode in
  staged) staged ;;
  package) package ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
echo "PASS: $mode"
