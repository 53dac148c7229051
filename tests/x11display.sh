#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, and ends the display
# with it. The X server chooses a free display number itself (-displayfd),
# so that runs side by side never meet on one display, as two xvfb-run -a
# started at once can. With --wm, openbox manages the display before the
# command starts (it runs a command of ours once it does).
#
#   x11display.sh [--screen WxHxD] [--wm] command [arguments...]
set -uo pipefail
screen=1280x1024x24
wm=
while [ $# -gt 0 ]; do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --wm) wm=1; shift ;;
    *) break ;;
  esac
done
folder=$(mktemp -d)
server=
manager=
finish() {
  # A window manager a test left held up ends only once it goes on.
  [ -n "$manager" ] && kill "$manager" 2>/dev/null && kill -CONT "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$folder"
}
trap finish EXIT
# Waits, 60 s at most, until test (a command) holds; fails when the
# process given ends first.
await() {
  local process=$1
  shift
  for _ in $(seq 1 1200); do
    "$@" && return 0
    kill -0 "$process" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" >"$folder/server.log" 2>&1 &
server=$!
# The number comes as a whole line once the server takes connections.
if ! await "$server" grep -q '^[0-9][0-9]*$' "$folder/display"; then
  echo "x11display.sh: the virtual X display did not start" >&2
  cat "$folder/server.log" >&2
  exit 3
fi
export DISPLAY=":$(head -n 1 "$folder/display")"
if [ -n "$wm" ]; then
  openbox --sm-disable --startup "touch '$folder/managed'" >/dev/null 2>&1 &
  manager=$!
  if ! await "$manager" test -e "$folder/managed"; then
    echo "x11display.sh: the window manager did not start" >&2
    exit 3
  fi
  # For a test that holds the window manager up, as a busy one is.
  export TARQ_WINDOW_MANAGER_PID=$manager
fi
"$@"
