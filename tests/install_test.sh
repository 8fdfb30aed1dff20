#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a packaged engine needs:
# the program, its manual page and the front ends' engine entry.
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail

cmake="$1"
build="$2"
source="$3"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/qchess-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

bin="$prefix/bin/qchess"
man="$prefix/share/man/man6/qchess.6"
eng="$prefix/share/games/plugins/xboard/qchess.eng"
[[ -x "$bin" ]] || fail "no executable $bin"
[[ -f "$man" ]] || fail "no manual page $man"
[[ -f "$eng" ]] || fail "no engine entry $eng"

# The installed program is the real one: it starts and leaves on quit.
output="$(printf 'quit\n' | "$bin")" || fail "installed program failed to start or quit"
banner="${output%%$'\n'*}"
[[ "$banner" == "Quorlen Chess 2.6g by Ardwen" ]] || fail "installed program printed '$banner'"

# Front ends read exactly three lines: the format, the command, the variants.
expected=$'plugin spec 0.0\nqchess\nchess'
[[ "$(cat "$eng")" == "$expected" ]] || fail "engine entry is not the three expected lines: $(cat -A "$eng")"
[[ "$(sed -n 2p "$eng")" == "$(basename "$bin")" ]] || fail "engine entry names another command"

cmp -s "$man" "$source/doc/qchess.6" || fail "installed manual page differs from doc/qchess.6"
head -n 1 "$man" | grep -q '^\.TH QCHESS 6 ' || fail "manual page is not in section 6"

if ! command -v groff >/dev/null; then
  echo "groff is not installed: manual page not checked"
  exit 77
fi
warnings="$(groff -ww -z -man "$man" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns about the manual page: $warnings"
echo "install into $prefix: program, manual page and engine entry in place"
