#!/usr/bin/env bash
# Serves the browser build's folder on 127.0.0.1 with the headers that make
# the page cross-origin isolated (the engine then reads its input from a
# shared ring) and wasm's MIME type; --plain leaves the isolation headers out
# (the engine then runs with Asyncify).
#   scripts/serve-web.sh [PORT] [--plain] [--dir DIR]   (default 8000, build/wasm/site)
set -euo pipefail
cd "$(dirname "$0")/.."
port=8000 isolate=1 dir=build/wasm/site
while (($#)); do
  case "$1" in
    --plain) isolate=0 ;;
    --dir) dir="$2"; shift ;;
    *) port="$1" ;;
  esac
  shift
done
[[ -f $dir/index.html ]] || { echo "serve-web: no $dir/index.html: cmake --preset wasm && cmake --build --preset wasm" >&2; exit 1; }
echo "serve-web: http://127.0.0.1:$port/ ($( ((isolate)) && echo cross-origin isolated || echo not isolated))"
exec python3 - "$port" "$isolate" "$dir" <<'PY'
import functools, http.server, sys
port, isolate, folder = int(sys.argv[1]), sys.argv[2] == "1", sys.argv[3]

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".mjs": "text/javascript"}

    def end_headers(self):
        if isolate:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass

http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder)).serve_forever()
PY
