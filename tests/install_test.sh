#!/usr/bin/env bash
# Installs a build into a scratch root and checks what a packaged engine needs:
# the program, its manual page, xboard's engine entries where Debian's xboard
# reads them (whatever the prefix) and the entry for gnome-chess.
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR XBOARD_PLUGIN_DIR
set -euo pipefail

cmake="$1"
build="$2"
source="$3"
plugins="${4:-/usr/share/games/plugins/xboard}"
root="$(mktemp -d "${TMPDIR:-/tmp}/qchess-install.XXXXXX")"
trap 'rm -rf "$root"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# DESTDIR keeps the absolute folder of xboard's entries inside the scratch root too.
prefix=/opt/qchess-test
DESTDIR="$root" "$cmake" --install "$build" --prefix "$prefix" >/dev/null
[[ $plugins == /* ]] || plugins="$prefix/$plugins"

bin="$root$prefix/bin/qchess"
man="$root$prefix/share/man/man6/qchess.6"
eng="$root$plugins/qchess.eng"
gnome="$root$prefix/share/qchess/gnome-chess-engines.conf"
[[ -x "$bin" ]] || fail "no executable $bin"
[[ -f "$man" ]] || fail "no manual page $man"
[[ -f "$eng" ]] || fail "no engine entry $eng"
[[ -f "$gnome" ]] || fail "no gnome-chess entry $gnome"

# The installed program is the real one: it starts and leaves on quit.
output="$(printf 'quit\n' | "$bin")" || fail "installed program failed to start or quit"
banner="${output%%$'\n'*}"
[[ "$banner" == "Quorlen Chess 2.6g by Ardwen" ]] || fail "installed program printed '$banner'"

# Front ends read exactly three lines: the format, the command, the variants.
expected=$'plugin spec 0.0\nqchess\nchess'
[[ "$(cat "$eng")" == "$expected" ]] || fail "engine entry is not the three expected lines: $(cat -A "$eng")"
for e in "$root$plugins"/*.eng; do
  [[ "$(sed -n 1p "$e")" == "plugin spec 0.0" && "$(wc -l <"$e")" -eq 3 ]] || fail "$e is no entry: $(cat -A "$e")"
  command="$(sed -n 2p "$e")"
  [[ "${command%% *}" == "$(basename "$bin")" ]] || fail "$e starts another command: $command"
  # Its arguments start a game (they are not refused).
  # shellcheck disable=SC2086
  printf 'quit\n' | "$bin" ${command#qchess} >/dev/null 2>&1 || fail "$e: $command does not start"
done

# gnome-chess's entry: a UCI engine named qchess whose level options the
# engine lists and takes ("name value": the last word is the value).
grep -qx '\[qchess\]' "$gnome" || fail "gnome-chess entry has no [qchess] group"
grep -qx 'protocol=uci' "$gnome" && grep -qx 'binary=qchess' "$gnome" || fail "gnome-chess entry: $(cat "$gnome")"
script=$'uci\n'
while IFS= read -r line; do
  option="${line#option-*=}"
  script+="setoption name ${option% *} value ${option##* }"$'\n'
done < <(grep '^option-' "$gnome")
reply="$(printf '%sisready\nquit\n' "$script" | "$bin")"
[[ $reply == *readyok* && $reply != *"info string"* ]] || fail "gnome-chess's options refused: $reply"

cmp -s "$man" "$source/doc/qchess.6" || fail "installed manual page differs from doc/qchess.6"
head -n 1 "$man" | grep -q '^\.TH QCHESS 6 ' || fail "manual page is not in section 6"

if ! command -v groff >/dev/null; then
  echo "groff is not installed: manual page not checked"
  exit 77
fi
warnings="$(groff -ww -z -man "$man" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns about the manual page: $warnings"
echo "install into $root$prefix: program, manual page, xboard and gnome-chess entries in place"
