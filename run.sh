#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts tarqReports
# with the arguments given. The release program carries the demo
# configuration as its payload, so with no arguments it opens on demo/.
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
   [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "tarqReports: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): start ./run.sh in a desktop session, under a virtual display with 'xvfb-run ./run.sh', or run the demo's task file without windows with './run.sh demo/demo.task'." >&2
  exit 1
fi
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARQ_BUILD_TESTS=OFF -DTARQ_BUILD_BENCH=OFF \
      -DTARQ_PAYLOAD_DIR="$PWD/demo" >/dev/null
cmake --build build/release
exec build/release/app/tarqReports "$@"
