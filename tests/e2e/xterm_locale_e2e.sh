#!/usr/bin/env bash
# The screen without a usable locale, in xterm (which shows UTF-8): a UTF-8
# locale named but not installed, and no locale variable at all (the program
# asks xterm how wide a UTF-8 character is), both give the UTF-8 glyphs; an
# explicit LANG=C keeps the ASCII stand-ins.
#   xterm_locale_e2e.sh PROGRAM
set -euo pipefail

program=${1:?usage: xterm_locale_e2e.sh PROGRAM}
here=$(dirname "$0")
source "$here/xterm_lib.sh"

missing_locale=xx_XX.UTF-8
[[ $(LC_ALL=$missing_locale locale charmap 2>/dev/null) != UTF-8 ]] ||
  xt_fail "the locale $missing_locale is installed here: the test needs one that is not"

# Rows 1 and 2 of the frame, and the text below it.
expect_first_screen() {
  xt_wait_row 1 "^$1\$"
  xt_wait_row 2 "^$2\$"
  xt_wait_row 9 '^Talvorenquismeric prints a letter that you can send us to place your name$'
}

# The variables set, separated by "|"; the others (and TMUX, STY) are unset.
for setting in "LANG=$missing_locale" "LC_CTYPE=$missing_locale|LANG=C" "" "LANG=C"; do
  IFS='|' read -r -a variables <<<"$setting"
  xt_start -- env -u LC_ALL -u LC_CTYPE -u LANG -u TMUX -u STY "${variables[@]}" \
    "$program" --printer "file:$xt_dir/never.prn"
  if [[ $setting == LANG=C ]]; then
    expect_first_screen '#{79}' '####\+={69}\+####'
  else
    expect_first_screen '█{79}' '███▌╔═{69}╗▐███'
  fi
  xt_keys ctrl+c
  status=$(xt_wait_exit)
  [[ $status == 130 ]] || xt_fail "${setting:-no locale}: Ctrl+C ended the run with status $status, not 130"
  xt_expect_sane_tty
  echo "ok: ${setting:-no locale variable}: the frame in $([[ $setting == LANG=C ]] && echo ASCII || echo UTF-8)"
done

echo "PASS: the screen without a usable locale in xterm"
