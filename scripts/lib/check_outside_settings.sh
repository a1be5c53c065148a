#!/usr/bin/env bash
# Starts the browser BINARY with the toolkit's and the engine's settings set from outside, as
# a student could set them, and checks that none was used:
#   QTWEBENGINE_REMOTE_DEBUGGING, QTWEBENGINE_CHROMIUM_FLAGS=--remote-debugging-port
#     no DevTools server listens on either port;
#   QT_QPA_PLATFORM=vnc:port=...   no VNC server listens, the window is on the X display;
#   QT_PLUGIN_PATH (a copy of the xcb platform plugin), QML2_IMPORT_PATH
#     nothing is loaded from those folders;
#   GST_PLUGIN_SCANNER (a script), GST_REGISTRY (a new file, which the multimedia back end
#     would fill by running the scanner)   the script never runs.
# Product builds must pass; a test build (which honours them) fails, which shows the check
# can fail. Needs DISPLAY. Usage: check_outside_settings.sh BINARY
set -euo pipefail
binary=$1
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
devtools=$(free_port)
flags_port=$(free_port)
vnc=$(free_port)
mkdir -p "$work/plugins/platforms" "$work/qml" "$work/tmp" "$work/data"
cp /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so "$work/plugins/platforms/"
printf '#!/bin/sh\ntouch "%s"\nexit 1\n' "$work/scanner-ran" >"$work/scanner"
chmod +x "$work/scanner"

# start_browser NAME=VALUE...: starts the browser with those settings in its environment and
# waits until the entry screen is up and the engine has started its helper processes (the
# warm-up). Leaves the process id in $pid.
start_browser() {
  rm -rf "$work/tmp" "$work/data" && mkdir -p "$work/tmp" "$work/data"
  env TMPDIR="$work/tmp" XDG_DATA_HOME="$work/data" "$@" "$binary" >"$work/run.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q '"category":"MAIN_MENU"' "$work/tmp/talvexor_activity_1hour.json" 2>/dev/null &&
      pgrep -f QtWebEngineProcess -P "$pid" >/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! pgrep -f QtWebEngineProcess -P "$pid" >/dev/null; then
    echo "the browser did not start its web engine:" >&2
    cat "$work/run.log" >&2
    exit 1
  fi
  sleep 1  # a server opens its port as the engine starts; give it the time it needs
}
stop_browser() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
failed=0
fail() {
  echo "$1" >&2
  failed=1
}
listens() { ss -Hltn | grep -q "[:.]$1 "; }

start_browser QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$devtools" \
  QT_PLUGIN_PATH="$work/plugins" QML2_IMPORT_PATH="$work/qml" \
  GST_PLUGIN_SCANNER="$work/scanner" GST_REGISTRY="$work/registry.bin"
listens "$devtools" && fail "QTWEBENGINE_REMOTE_DEBUGGING: DevTools listens on $devtools"
grep -q "$work/plugins\|$work/qml" "/proc/$pid/maps" &&
  fail "QT_PLUGIN_PATH/QML2_IMPORT_PATH: code was loaded from there"
grep -qi "remote debugging server started" "$work/run.log" &&
  fail "QTWEBENGINE_REMOTE_DEBUGGING: the engine reported a DevTools server"
[ -e "$work/scanner-ran" ] && fail "GST_PLUGIN_SCANNER: the program it names was run"
stop_browser

start_browser QTWEBENGINE_CHROMIUM_FLAGS="--remote-debugging-port=$flags_port"
listens "$flags_port" && fail "QTWEBENGINE_CHROMIUM_FLAGS: DevTools listens on $flags_port"
grep -qi "DevTools listening" "$work/run.log" &&
  fail "QTWEBENGINE_CHROMIUM_FLAGS: the engine reported a DevTools server"
stop_browser

start_browser QT_QPA_PLATFORM="vnc:port=$vnc"
listens "$vnc" && fail "QT_QPA_PLATFORM: a VNC server listens on $vnc"
xwininfo -root -tree | grep -q 'Talvexor' || fail "QT_QPA_PLATFORM: no window on the X display"
stop_browser

[ "$failed" = 0 ] && echo "checked: no DevTools port, no VNC, no outside plugin or import path, no outside scanner"
exit "$failed"
