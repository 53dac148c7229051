#!/usr/bin/env bash
# Runs one fuzz target for a time: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Builds build/fuzz with Debian's clang-16 (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer), installing clang-16 and its runtime when missing, then fuzzes from the
# target's corpus in fuzz/corpus/TARGET. New inputs go to build/fuzz/runs/TARGET/corpus,
# failing ones to build/fuzz/runs/TARGET/artifacts; a failing input belongs in
# fuzz/corpus/TARGET (named failed-<what>-<hash>) once its fault is fixed.
# The fuzzer runs in a mount namespace where everything but its run folder and a
# private temporary folder is read-only, when the system allows one.
# Targets: the fuzz/*_fuzz.cpp files; `scripts/fuzz.sh list` names them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

targets=$(cd fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
if [ "${1:-}" = list ]; then
  echo "$targets"
  exit 0
fi
if [ $# -lt 2 ] || ! grep -qx "$1" <<<"$targets" || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets:" $targets >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

# Debian 12's clang-16, its compiler runtime (which holds libFuzzer) and llvm-16 (its
# symbolizer names the lines of a failure).
bash scripts/deps.sh clang-16 libclang-rt-16-dev llvm-16

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
if [ ! -f build/fuzz/CMakeCache.txt ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARQ_FUZZ=ON -DTARQ_BUILD_TESTS=OFF -DTARQ_BUILD_BENCH=OFF
fi
cmake --build build/fuzz --target "fuzz_$target" -j "${FUZZ_BUILD_JOBS:-4}"

run="$root/build/fuzz/runs/$target"
mkdir -p "$run/corpus" "$run/artifacts" "$run/tmp"
seeds="$root/fuzz/corpus/$target"
mkdir -p "$seeds"

# Bounded in memory and per input; deterministic targets need no more.
args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536
      -print_final_stats=1 -close_fd_mask=3 -artifact_prefix="$run/artifacts/"
      "$@" "$run/corpus" "$seeds")
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fuzzer="$root/build/fuzz/fuzz/fuzz_$target"

# Mounts everything read-only but the run folder and a private temporary folder, then
# runs the command given.
sandboxed() {
  unshare --mount --map-root-user --propagation private bash -c '
    set -e
    run=$1; shift
    awk "{print \$5}" /proc/self/mountinfo | while read -r m; do
      case "$m" in /proc|/proc/*|/sys|/sys/*|/dev|/dev/pts|"$run"|"$run"/*) continue ;; esac
      mount -o remount,bind,ro "$m" 2>/dev/null || true
    done
    mount --bind "$run" "$run"
    mount -o remount,bind,rw "$run"
    mount -t tmpfs -o size=2g tmpfs "$run/tmp"
    export TMPDIR=$run/tmp
    exec "$@"' sandbox "$run" "$@"
}

status=0
if unshare --mount --map-root-user --propagation private true 2>/dev/null; then
  sandboxed "$fuzzer" "${args[@]}" 2>&1 | tee "$run/last.log" || status=${PIPESTATUS[0]}
else
  case "$target" in
    lockserver|proxy|batchtask)
      echo "error: no mount namespace here; $target runs only where the rest of the system is read-only" >&2
      exit 1 ;;
  esac
  echo "warning: no mount namespace here; fuzzing without the read-only sandbox" >&2
  TMPDIR="$run/tmp" "$fuzzer" "${args[@]}" 2>&1 | tee "$run/last.log" || status=${PIPESTATUS[0]}
fi

grep -h "stat::number_of_executed_units" "$run/last.log" | tail -1 || true
if [ "$status" -ne 0 ]; then
  echo "fuzz_$target failed (status $status); failing inputs in $run/artifacts:" >&2
  ls -1 "$run/artifacts" >&2 || true
fi
exit "$status"
