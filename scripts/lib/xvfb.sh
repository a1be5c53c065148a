# start_xvfb: makes sure DISPLAY names a working X server. Starts a private Xvfb when there is
# none (or when CI asks for a clean one) and stops it when the calling script exits.
start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${XVFB_SIZE:-1366x768x24}" -nolisten tcp -ac -noreset </dev/null >/dev/null 2>&1 &
    ORV_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    trap 'kill "$ORV_XVFB_PID" 2>/dev/null || true' EXIT
    return 0
  done
  echo "no free X display number" >&2
  return 1
}
