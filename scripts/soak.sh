#!/usr/bin/env bash
# Refereed self-play soak. Installs chess.js into a scratch folder (never
# committed), then plays complete games, -pC and xboard-relayed, checking
# every move. Usage: scripts/soak.sh [BUILDDIR] [soak.mjs options...]
# e.g. scripts/soak.sh build/release --games 1000 --jobs 8 --depth 3
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
build="$(cd "$build" && pwd)"
scratch="${SOAK_DIR:-$build/soak}"
mkdir -p "$scratch"
if [[ ! -f "$scratch/node_modules/chess.js/package.json" ]]; then
  (cd "$scratch" && npm install --silent --no-audit --no-fund --no-save chess.js@1.4.0 >/dev/null)
fi
shim=()
if [[ -f "$build/tests/libqchesstimeshim.so" ]]; then
  # Each game gets a clock of its own: the seeds differ and every game repeats.
  # A sanitizer build needs its ASan runtime first among the preloaded.
  preload="$build/tests/libqchesstimeshim.so"
  asan="$(ldd "$build/qchess" 2>/dev/null | awk '/libasan/ {print $3; exit}')"
  [[ -n $asan ]] && preload="$asan:$preload"
  shim=(--shim "$preload")
fi
exec node "$root/scripts/soak.mjs" --binary "$build/qchess" --modules "$scratch" \
  "${shim[@]}" --log "$scratch/failed" "$@"
