#!/usr/bin/env bash
# The game review's tests: the module and the command line in node (the wasm
# engine, and the native one under the clock shim where two runs must agree
# to the byte: --jobs and GNU parallel's split), then the review and its
# graph in headless Chromium, with screenshots in build/wasm/review-*.png.
#   scripts/review-test.sh   (after the release and the wasm builds)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/wasm
[[ -f $out/site/review.mjs && -d $out/npm/node_modules/puppeteer-core ]] || {
  echo "review-test: build first: cmake --preset wasm && cmake --build --preset wasm" >&2; exit 1; }
[[ -x build/release/qchess && -f build/release/tests/libqchesstimeshim.so ]] || {
  echo "review-test: build the release preset first (qchess and the tests' clock shim)" >&2; exit 1; }

echo "review-test: the module and the command line (node)"
node web/test/review-test.mjs "$out/site"

echo "review-test: the review and its graph (headless Chromium)"
mkdir -p "$out/npm/test"
cp web/test/review-view-test.mjs "$out/npm/test/"
server=""
trap '[[ -n $server ]] && kill "$server" 2>/dev/null || true' EXIT
port=$((20000 + RANDOM % 20000))
scripts/serve-web.sh "$port" >/dev/null & server=$!
for _ in $(seq 50); do python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break; sleep 0.1; done
node "$out/npm/test/review-view-test.mjs" "http://127.0.0.1:$port/" "$out/review"
echo "review-test: ok"
