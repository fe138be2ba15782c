#!/usr/bin/env bash
# Builds Vantrelle and runs every test suite through CTest.
#   ./test.sh             Release-with-asserts build in build/test
#   ./test.sh --sanitize  the same suites with AddressSanitizer + UBSan (build/asan)
#   ./test.sh --tsan      the thread-heavy suites (label tsan) with ThreadSanitizer
#                         (build/tsan: only those suites, without the Qt layers,
#                         which hold no threads of ours)
# Extra arguments after "--" go to ctest (e.g. -- -L driver).
set -euo pipefail
cd "$(dirname "$0")"
# VANTRELLE_JOBS caps build and test parallelism (default: every core).
jobs=${VANTRELLE_JOBS:-$(nproc)}

mode=plain
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) mode=asan ;;
    --tsan) mode=tsan ;;
    --) shift; ctest_args+=("$@"); break ;;
    *) echo "usage: $0 [--sanitize|--tsan] [-- ctest args]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps

# Line tables (-g1) are all a failing test's backtrace needs; full debug
# information costs about a third of the build time.
optimised=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
case "$mode" in
  plain) dir=build/test; flags=("${optimised[@]}") ;;
  asan)  dir=build/asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DVANTRELLE_SANITIZE=ON) ;;
  tsan)  dir=build/tsan; flags=("${optimised[@]}" -DVANTRELLE_TSAN=ON -DVANTRELLE_GUI=OFF)
         [ ${#ctest_args[@]} -eq 0 ] && ctest_args=(-L tsan) ;;
esac

cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --parallel "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The tests that work the processor run as many at once as the build's jobs;
# the suites that mostly wait in real time (marked WAITS in
# tests/CMakeLists.txt) run beside them, three for each job.
waits=$((jobs * 3))
printf '{"version":{"major":1,"minor":0},"local":[{"cores":[{"id":"0","slots":%d}],"waits":[{"id":"0","slots":%d}]}]}\n' \
  "$jobs" "$waits" > "$dir/test-resources.json"
ctest --test-dir "$dir" --output-on-failure --parallel $((jobs + waits)) --resource-spec-file "$PWD/$dir/test-resources.json" \
  --timeout 300 "${ctest_args[@]}"
