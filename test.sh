#!/usr/bin/env bash
# Installs what is missing, builds build/test and runs every test with CTest;
# then builds the Qt-free tests of platform, core and grid once more in
# build/asan, under AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# them.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
bash scripts/deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_BUILD_TESTS=ON
cmake --build build/test
export QT_QPA_PLATFORM=offscreen
cd build/test
ctest --output-on-failure -j "$(nproc)" --timeout 600

cd "$root"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_BUILD_TESTS=ON \
  -DTARQ_BUILD_BENCH=OFF -DTARQ_SANITIZE=ON
cmake --build build/asan --target platform_tests core_tests grid_tests
cd build/asan
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
ctest --output-on-failure -j "$(nproc)" --timeout 600
