#!/usr/bin/env bash
# Installs with apt-get what the tests, the xboard match and the soak need, as
# root or through sudo; does nothing when all of it is there already.
#   scripts/install-deps.sh
set -euo pipefail

need=()
# want PACKAGE [COMMAND or /PATH]: missing unless the package is installed or
# the command or path is there already (node and npm may come from elsewhere).
want() {
  local pkg="$1" probe="${2:-}"
  if [[ -n $probe ]]; then
    if [[ $probe == /* ]]; then
      [[ -e $probe ]] && return 0
    else
      command -v "$probe" >/dev/null 2>&1 && return 0
    fi
  fi
  [[ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" == "install ok installed" ]] && return 0
  need+=("$pkg")
}

want g++ g++
want make make
want cmake cmake
want g++-multilib                                 # the 32-bit build
want libgtest-dev /usr/src/googletest/CMakeLists.txt
want tmux tmux                                    # the terminal test
want groff-base groff                             # the manual page check
want xboard /usr/games/xboard                     # the match, refereed by xboard
want xvfb Xvfb
want fairymax /usr/games/fairymax
want polyglot /usr/games/polyglot
want python3 python3                              # the mate comparison
want nodejs node                                  # the soak's referee
want npm npm
want stockfish /usr/games/stockfish               # the reference for mate distances and Chess960
want emscripten /usr/bin/emcc                     # the browser build (wasm preset)
want chromium                                     # the page's test, headless
want pychess /usr/games/pychess                   # games refereed by PyChess's own classes
want parallel parallel                            # the review split by games (GNU parallel)

if ((${#need[@]} == 0)); then
  exit 0
fi
echo "install-deps: installing ${need[*]}"
sudo=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not root and no sudo; as root run: apt-get install ${need[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
