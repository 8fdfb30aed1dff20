#!/usr/bin/env bash
# The tuner on a small sample of its data: with no steps it writes back the
# committed weights to the byte (so they are its output, pasted as written),
# and a hundred steps lower the error.
#   tune_test.sh TUNE SAMPLE SOURCE_DIR
set -euo pipefail

tune="$1"
sample="$2"
source="$3"
out="$(mktemp -d "${TMPDIR:-/tmp}/qchess-tune.XXXXXX")"
trap 'rm -rf "$out"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

"$tune" --data "$sample" --iterations 0 --holdout 0 --out "$out/same.h" >"$out/same.txt" 2>&1 || fail "tuner failed: $(cat "$out/same.txt")"
cmp -s "$out/same.h" "$source/src/eval/fullweights.h" || fail "weights written back differ from src/eval/fullweights.h"
grep -q "linear form within" "$out/same.txt" || fail "no check of the linear form"
gap="$(sed -n 's/^linear form within \([0-9.]*\) cp.*/\1/p' "$out/same.txt")"
awk -v g="$gap" 'BEGIN { exit !(g <= 5) }' || fail "linear form off by $gap cp"

"$tune" --data "$sample" --iterations 100 --holdout 0 --out "$out/tuned.h" >"$out/tuned.txt" 2>&1 || fail "tuner failed: $(cat "$out/tuned.txt")"
read -r before after < <(sed -n 's/^error fitted \([0-9.]*\) -> \([0-9.]*\)$/\1 \2/p' "$out/tuned.txt")
[[ -n "${after:-}" ]] || fail "no error line: $(cat "$out/tuned.txt")"
awk -v a="$before" -v b="$after" 'BEGIN { exit !(b < a) }' || fail "error did not fall: $before -> $after"
echo "ok: error $before -> $after"
