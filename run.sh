#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts tarqReports
# with the arguments given (on the demo configuration when none are).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARQ_BUILD_TESTS=OFF -DTARQ_BUILD_BENCH=OFF >/dev/null
cmake --build build/release
exec build/release/app/tarqReports "$@"
