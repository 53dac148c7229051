#!/usr/bin/env bash
# Installs what is missing, builds build/test and runs every test with CTest;
# then builds the tests of the windows and the code below them (all but those
# of the runtime's client, the runtime and the plug-ins) once more in
# build/asan, under AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# them; last the tests of the report grid's row auto-height thread in
# build/tsan, under ThreadSanitizer.
#
# Most tests spend their time waiting (on the processes, sockets and timers
# they drive), not computing: so each run has twice as many tests at once as
# there are processors, and the next tree is compiled while a tree's tests
# run, at a lower priority than they have, on the processor time they leave.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
bash scripts/deps.sh
test_jobs=$((2 * $(nproc)))

# build_behind <tree> <target> [command prefix...]: starts building <target>
# of <tree> in the background at a lower priority, its output in
# <tree>/build.log; built_behind waits for it and shows that output.
behind=
behind_tree=
build_behind() {
  local tree=$1 target=$2
  shift 2
  "$@" nice -n 10 ninja -C "$tree" "$target" >"$tree/build.log" 2>&1 &
  behind=$!
  behind_tree=$tree
}
built_behind() {
  local status=0
  wait "$behind" || status=$?
  behind=
  cat "$behind_tree/build.log"
  return "$status"
}
# A run that stops early (a failed test, Ctrl+C) stops the build behind it.
stop_behind() {
  if [ -n "$behind" ]; then
    kill "$behind" 2>/dev/null || true
    wait "$behind" 2>/dev/null || true
  fi
}
trap stop_behind EXIT

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_BUILD_TESTS=ON
cmake --build build/test

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_BUILD_TESTS=ON \
  -DTARQ_BUILD_BENCH=OFF -DTARQ_SANITIZE=ON
# Those tests and what they run (tests/CMakeLists.txt), not the rest of the
# program.
build_behind build/asan tests/all

export QT_QPA_PLATFORM=offscreen
(cd build/test && ctest --output-on-failure -j "$test_jobs" --timeout 600)

built_behind
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE= -DTARQ_BUILD_TESTS=ON \
  -DTARQ_BUILD_BENCH=OFF -DTARQ_SANITIZE_THREAD=ON
# ThreadSanitizer needs the address layout it knows: without address
# randomisation where the system lets a process turn it off.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
build_behind build/tsan repgrid_thread_tests "${fixed_layout[@]}"

(cd build/asan &&
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  ctest --output-on-failure -j "$test_jobs" --timeout 600)

built_behind
cd build/tsan
export TSAN_OPTIONS="halt_on_error=1"
"${fixed_layout[@]}" ctest --output-on-failure -j "$test_jobs" --timeout 600
