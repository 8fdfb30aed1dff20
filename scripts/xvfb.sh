# Sourced by the scripts that run xboard headless: starts a private X server.
#   startdisplay   sets display (":N") and xvfbpid, or fails through die;
#                  needs $work for its log. XVFB_DISPLAY picks the number.

# A private X server on display n, if nobody else uses it.
startxvfb() {
  local n="$1"
  [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && return 1
  Xvfb ":$n" -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
  xvfbpid=$!
  for _ in $(seq 50); do
    # The lock names the server that owns the display: ours, not a neighbour's.
    if [[ -e "/tmp/.X11-unix/X$n" ]] && [[ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" == "$xvfbpid" ]]; then
      return 0
    fi
    kill -0 "$xvfbpid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xvfbpid" 2>/dev/null || true
  wait "$xvfbpid" 2>/dev/null || true
  xvfbpid=""
  return 1
}

startdisplay() {
  display=""
  for n in ${XVFB_DISPLAY:-$(seq 90 199)}; do
    if startxvfb "$n"; then display=":$n"; break; fi
  done
  [[ -n "$display" ]] || die "could not start Xvfb (see $work/xvfb.log)"
}
