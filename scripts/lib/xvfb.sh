# start_xvfb: makes sure DISPLAY names a working X server. Starts a private Xvfb when there is
# none (or when CI asks for a clean one) and stops it when the calling script exits.
start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  # Xvfb takes a free display number itself and writes it once it accepts clients: two runs
  # on one machine can never pick the same one.
  local numberFile
  numberFile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${XVFB_SIZE:-1366x768x24}" -nolisten tcp -ac -noreset \
    3>"$numberFile" </dev/null >/dev/null 2>&1 &
  ORV_XVFB_PID=$!
  trap 'kill "$ORV_XVFB_PID" 2>/dev/null || true' EXIT
  local i
  for i in $(seq 1 100); do
    grep -q . "$numberFile" 2>/dev/null && break
    kill -0 "$ORV_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  local n
  n=$(tr -dc 0-9 <"$numberFile")
  rm -f "$numberFile"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}
