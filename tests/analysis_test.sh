#!/usr/bin/env bash
# The analysis session through npm's node-uci (installed into the build tree,
# never committed); skipped (77) without node and npm.
#   tests/analysis_test.sh BINARY SCRATCH [SCRIPT]   (SCRIPT: analysis_test.mjs by default)
set -euo pipefail
binary="$1"
scratch="$2"
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "analysis_test: node or npm missing (scripts/install-deps.sh installs them)"
  exit 77
fi
mkdir -p "$scratch"
if [[ ! -f "$scratch/node_modules/node-uci/package.json" ]]; then
  (cd "$scratch" && npm install --silent --no-audit --no-fund --no-save node-uci@1.3.4 >/dev/null)
fi
exec node "$here/${3:-analysis_test.mjs}" "$binary" "$scratch"
