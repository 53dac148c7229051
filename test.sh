#!/usr/bin/env bash
# Installs what is missing, builds build/test and runs every test with CTest;
# then builds the tests of the windows and the code below them (all but those
# of the runtime's client, the runtime and the plug-ins) once more in
# build/asan, under AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# them; last the tests of the report grid's row auto-height thread in
# build/tsan, under ThreadSanitizer.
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
# Those tests and what they run (tests/CMakeLists.txt), not the rest of the
# program.
cmake --build build/asan --target tests/all
cd build/asan
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
ctest --output-on-failure -j "$(nproc)" --timeout 600

cd "$root"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE= -DTARQ_BUILD_TESTS=ON \
  -DTARQ_BUILD_BENCH=OFF -DTARQ_SANITIZE_THREAD=ON
# ThreadSanitizer needs the address layout it knows: without address
# randomisation where the system lets a process turn it off.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
"${fixed_layout[@]}" cmake --build build/tsan --target repgrid_thread_tests
cd build/tsan
export TSAN_OPTIONS="halt_on_error=1"
"${fixed_layout[@]}" ctest --output-on-failure -j "$(nproc)" --timeout 600
