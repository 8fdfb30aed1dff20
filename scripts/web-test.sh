#!/usr/bin/env bash
# The browser build's tests: the bench signature of the wasm engine in node,
# the engine worker in node (both input ways), and the page in headless
# Chromium served cross-origin isolated and not; screenshots in build/wasm.
#   scripts/web-test.sh [--measure]   (after cmake --build --preset wasm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/wasm
npm="$out/npm"
[[ -f $out/site/qchess-worker.js && -d $npm/node_modules/puppeteer-core ]] || {
  echo "web-test: build first: cmake --preset wasm && cmake --build --preset wasm" >&2; exit 1; }
measure=()
[[ ${1:-} == --measure ]] && measure=(--measure --stops 20)

echo "web-test: bench signature at depth 6 (node)"
sig="$(node --no-experimental-fetch "$out/tools/qchess-bench.js" 6 | awk '/^Nodes searched:/ { print $3 }')"
[[ $sig == 2131545 ]] || { echo "web-test: bench signature $sig, not 2131545" >&2; exit 1; }
echo "web-test: the full search's bench signature (node)"
sig="$(node --no-experimental-fetch "$out/tools/qchess-bench.js" --full | awk '/^Nodes searched:/ { print $3 }')"
[[ $sig == 1047620 ]] || { echo "web-test: full bench signature $sig, not 1047620" >&2; exit 1; }

# The test scripts run beside the packages npm installed for the build.
mkdir -p "$npm/test"
cp web/test/*.mjs "$npm/test/"
cp web/nodeworker.mjs "$npm/"
node "$npm/test/engine-node.mjs" "$out/site" "$npm/node_modules/chess.js/dist/esm/chess.js" ${measure[@]:+--stops 20}

servers=()
trap 'for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
port=$((20000 + RANDOM % 20000))
scripts/serve-web.sh "$port" >/dev/null & servers+=($!)
scripts/serve-web.sh "$((port + 1))" --plain >/dev/null & servers+=($!)
for p in "$port" "$((port + 1))"; do
  for _ in $(seq 50); do python3 -c "import socket; socket.create_connection(('127.0.0.1', $p), 1)" 2>/dev/null && break; sleep 0.1; done
done
node "$npm/test/page-test.mjs" "http://127.0.0.1:$port/" 1 "$out/page-isolated" ${measure[@]:+--measure}
node "$npm/test/page-test.mjs" "http://127.0.0.1:$((port + 1))/" 0 "$out/page-plain" ${measure[@]:+--measure}
echo "web-test: ok (screenshots: $out/page-*.png)"
