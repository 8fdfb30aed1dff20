#!/usr/bin/env bash
# qchess at a real terminal: a move typed at the prompt, the board and the
# computer's reply read back from the screen, then quit.
#   terminal_test.sh QCHESS
set -euo pipefail

qchess="$1"
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: terminal test skipped"
  exit 77
fi

# A server of our own, so nothing else on the machine is touched.
sock="qchess-terminal-$$"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1 || true' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  screen
  exit 1
}

screen() { tm capture-pane -p -J -S - -t qc 2>/dev/null || true; }

# Waits (at most 60 s, for slow sanitizer builds) until the screen matches.
waitfor() {
  local pattern="$1" i
  for ((i = 0; i < 600; i++)); do
    if screen | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  fail "no '$pattern' on the screen"
}

# The shell reports the exit status and keeps the pane open to be read.
tm new-session -d -s qc -x 80 -y 50 "'$qchess'; echo qchess-exit=\$?; sleep 120"
tm set-option -t qc history-limit 5000 >/dev/null

waitfor '^Qchess: enter move >'
[[ "$(screen | grep -c '^Qchess: enter move >')" == 1 ]] || fail "more than one prompt at start"
screen | grep -q '^Quorlen Chess 2.6g by Ardwen$' || fail "no banner"

# A shallow search keeps the reply quick; then the human's move.
tm send-keys -t qc 'sd 2' Enter
waitfor '^sd 2$'
tm send-keys -t qc 'e2e4' Enter
waitfor '^Exit move = '
waitfor '^Nodes per second = '
# The reply's board is followed by the next prompt.
for ((i = 0; i < 600; i++)); do
  (( $(screen | grep -c '^Qchess: enter move >') >= 3 )) && break
  sleep 0.1
done
text="$(screen)"
(( $(grep -c '^Qchess: enter move >' <<<"$text") >= 3 )) || fail "no prompt after the reply"

# The board after e2e4: the pawn on e4, e2 empty.
grep -q '^|P|P|P|P| |P|P|P|$' <<<"$text" || fail "e2 is not empty on the board"
grep -q '^| | | | |P| | | |$' <<<"$text" || fail "no pawn on e4"
grep -q '^Move No:1$' <<<"$text" || fail "no move number 1"

reply="$(grep -E '^move [a-h][1-8][a-h][1-8]$' <<<"$text" | tail -n 1 | cut -c6-)"
[[ -n "$reply" ]] || fail "no computer move announced"

# In the last board (19 lines before the last prompt) the reply has been
# played: its origin is empty and a black piece stands on its target.
last="$(sed -n '/^Move No:/h; /^Move No:/!H; ${x;p}' <<<"$text")"
square() {  # letter of square $1 (e.g. e7) in the last board
  local f=$(( $(printf '%d' "'${1:0:1}") - 97 )) r="${1:1:1}"
  local row
  row="$(grep '^|' <<<"$last" | sed -n "$((9 - r))p")"
  printf '%s' "${row:$((2 * f + 1)):1}"
}
from="${reply:0:2}" to="${reply:2:2}"
[[ "$(square "$from")" == " " ]] || fail "origin $from of $reply not empty in the last board"
[[ "$(square "$to")" =~ ^[pnbrqk]$ ]] || fail "no black piece on $to after $reply"
[[ "$(square e4)" == "P" ]] || fail "the pawn on e4 is gone after $reply"

tm send-keys -t qc 'quit' Enter
waitfor '^qchess-exit=0$'
echo "terminal session: e2e4 answered by $reply"
