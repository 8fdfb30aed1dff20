#!/usr/bin/env bash
# Builds the fuzz target with clang: libFuzzer, ASan, UBSan with signed
# overflow, every finding fatal. Usage: fuzz/build.sh [OUTDIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
out="${1:-$root/build/fuzz}"
mkdir -p "$out"
cxx="${CXX_FUZZ:-clang++}"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer
  -fsanitize=fuzzer,address,undefined,signed-integer-overflow -fno-sanitize-recover=all
  -D_GLIBCXX_ASSERTIONS
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror -I"$root/src"
  # clang counts sign changes as conversions, gcc (the project's compiler) does not
  -Wno-sign-conversion)
sources=("$here/driver_fuzz.cpp")
for f in board/boarddata board/attack board/playmove board/genmoves board/fen board/random \
         eval/evaldata eval/update eval/evalposition \
         search/trans search/search search/root search/matesearch \
         frontend/input frontend/reply frontend/options frontend/timeman frontend/strength \
         frontend/lines frontend/book uci/uciloop uci/ucigo uci/uciinfo \
         driver/driverdata driver/history driver/startup driver/game driver/ponder \
         driver/command driver/adjudicate driver/help driver/analyse driver/thinking; do
  sources+=("$root/src/$f.cpp")
done
objs=() pids=()
for s in "${sources[@]}"; do
  o="$out/$(basename "${s%.cpp}").o"
  "$cxx" "${flags[@]}" -c "$s" -o "$o" &
  pids+=($!) objs+=("$o")
done
for p in "${pids[@]}"; do wait "$p"; done
"$cxx" "${flags[@]}" "${objs[@]}" -Wl,--wrap=exit -Wl,--wrap=_Z5thinkRK13SearchRequest \
  -o "$out/driver_fuzz"
echo "$out/driver_fuzz"
