#!/usr/bin/env bash
# Builds the suites whose code runs worker threads with ThreadSanitizer and
# runs them. Only those targets are built (no widgets, no benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
DIR=build-tsan
SUITES=(test_foundation test_net test_catalogue test_scan)

cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOCK_TSAN=ON \\
    -DVARNOCK_BUILD_BENCH=OFF -DVARNOCK_BUILD_SHELL=OFF >/dev/null
cmake --build "$DIR" -j "$JOBS" --target "${SUITES[@]}" varnock-recordd

# Qt and libcurl are not instrumented: their own locking is taken on trust.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
export QT_QPA_PLATFORM=offscreen
status=0
for suite in "${SUITES[@]}"; do
    if "$DIR/bin/$suite" --gtest_brief=1 >"$DIR/$suite.log" 2>&1; then
        echo "$suite: $(grep -E '^\\[  PASSED  \\]' "$DIR/$suite.log")"
    else
        echo "$suite: FAILED (log: $DIR/$suite.log)"
        grep -A40 -m1 'WARNING: ThreadSanitizer' "$DIR/$suite.log" || tail -40 "$DIR/$suite.log"
        status=1
    fi
done
exit $status
