#!/usr/bin/env bash
# Checks the Debian packages the project needs and installs the missing ones:
# as root at once, as another user through sudo (which asks for the password at
# a terminal); where neither can work it prints the commands to run.
# Before the download it says how many packages come and how large they are.
# Idempotent: when everything is present it prints nothing and changes nothing.
#   scripts/install-deps.sh          what building and running need (make run, make build,
#                                    make install)
#   scripts/install-deps.sh test     the same, plus the test toolchain (make test, make fuzz)
#   scripts/install-deps.sh bench    the test set, plus what the benchmark needs (make bench)
#   scripts/install-deps.sh package  the build set, plus what packaging and its checks need
#                                    (make package)
set -euo pipefail

# Building and running.
run_packages=(
  g++ cmake make pkg-config      # the toolchain
  libncurses-dev                 # ncursesw headers: the terminal backend
  libcups2-dev                   # libcups headers: printing through the spooler
  libcairo2 fonts-dejavu-core    # printing to a PDF: cairo, loaded at print time, and a monospace font
)

# Testing: everything the tests start for real.
test_packages=(
  libgtest-dev                   # GoogleTest
  tmux procps strace             # real-terminal tests (tmux, pgrep; strace: the files a start opens, a kill -9 at a rename)
  cups-daemon cups-client cups   # a private print spooler and its socket backend
  cups-filters poppler-utils     # a queue with a driver (the generic PDF printer); pdfinfo, pdftotext for PDFs
  cups-ipp-utils                 # ippeveprinter: an IPP Everywhere printer that keeps each job's file
  avahi-daemon dbus iproute2     # a printer found on the network: DNS-SD in a network namespace of the test's own
  libcairo2-dev libfontconfig-dev # cairo's and fontconfig's headers: the build checks the PDF port's declarations
  python3                        # the socket printer and terminal checks of the tests
  dpkg-dev lintian               # the package's test: its dependencies (dpkg-shlibdeps), its checks
  groff-base mandoc              # the manual page's checks
  clang-16 libclang-rt-16-dev    # libFuzzer for the short fuzz runs (std::source_location needs clang 15 on)
  locales                        # localedef: the number-reading test's comma-decimal locale, the PDF's LC_PAPER
  xvfb xterm xdotool xfonts-base # a real xterm on a private X server, its keys typed as X events, its font
)

package_packages=(
  dpkg-dev                       # dpkg-shlibdeps: the package's dependencies
  lintian                        # the package's checks against Debian's rules
)

bench_packages=(
  dialog                         # a reference program of the benchmark
)

packages=("${run_packages[@]}")
case "${1:-run}" in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
  package) packages+=("${package_packages[@]}") ;;
  *) echo "usage: $0 [run|test|bench|package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The tests read numbers under de_DE.UTF-8, whose decimal point is a comma.
test_locale=de_DE.UTF-8
need_locale=false
if [[ " ${packages[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  need_locale=true
fi
((${#missing[@]} == 0)) && ! $need_locale && exit 0

# What to run as root, as one command line.
commands=()
((${#missing[@]} > 0)) && commands+=("apt-get update" "apt-get install -y --no-install-recommends ${missing[*]}")
$need_locale && commands+=("localedef -i de_DE -f UTF-8 $test_locale")
joined=$(printf ' && %s' "${commands[@]}")
joined=${joined# && }
missing_text="${missing[*]}"
$need_locale && missing_text+="${missing_text:+ and }the locale $test_locale"

# Installing takes root: root itself, or sudo where it works without a
# password, or where a terminal can answer its question. Anyone else is told
# the commands that will work. Before it asks, sudo cannot tell a user who may
# use it with a password from one who may not: both ways are given.
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
  as_root=(sudo)
else
  echo "Missing: $missing_text" >&2
  if command -v sudo >/dev/null; then
    echo "Run this at a terminal, with your password:" >&2
    echo "  sudo sh -c '$joined'" >&2
    echo "or, where sudo does not let you, this with root's password:" >&2
  else
    echo "Run this at a terminal, with root's password:" >&2
  fi
  echo "  su -c '$joined'" >&2
  exit 1
fi
# A step that failed through sudo may have failed for want of the right to use it.
as_root() {
  "${as_root[@]}" "$@" && return
  local status=$?
  ((${#as_root[@]} == 0)) || echo "Where sudo cannot be used, run this as root: su -c '$joined'" >&2
  exit "$status"
}

# One line before the download: how many packages (with what they need) and how much.
report_download() {
  local count bytes
  count=$(apt-get install -s -qq --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
  bytes=$(apt-get install --print-uris -qq --no-install-recommends "${missing[@]}" 2>/dev/null |
    awk '{ total += $3 } END { print total + 0 }')
  awk -v count="$count" -v missing="${#missing[@]}" -v bytes="$bytes" 'BEGIN {
    printf "Installing %d packages (%d missing and what they need): %.1f MB to download\n", count, missing, bytes / 1e6 }'
}

echo "Missing: $missing_text"
if ((${#missing[@]} > 0)); then
  as_root apt-get update -qq
  report_download
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $need_locale; then
  echo "Generating the locale $test_locale"
  as_root localedef -i de_DE -f UTF-8 "$test_locale"
fi
