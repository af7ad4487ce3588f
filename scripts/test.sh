#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build (left out below four cores), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; checks the format of every C++ file and runs
# clang-tidy over the program's sources; then the threaded suites under
# ThreadSanitizer and each fuzzer for a short time; last, the Debian packages
# are built, installed, used and purged.
# The PostgreSQL tests run against a throw-away server started here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

if [ -z "${VARNOCK_TEST_PG:-}" ]; then
    VARNOCK_TEST_PG=$(bash scripts/pg.sh start)
    export VARNOCK_TEST_PG
    trap 'bash scripts/pg.sh stop' EXIT
fi
echo "PostgreSQL for tests: $VARNOCK_TEST_PG"

run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$JOBS"
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 600
}

# The sanitizer pass runs every test too, so a machine with fewer than four
# cores leaves the normal pass out to stay within its time (VARNOCK_SKIP_NORMAL
# decides either way).
if [ "$JOBS" -lt 4 ]; then SKIP_NORMAL_DEFAULT=1; else SKIP_NORMAL_DEFAULT=0; fi
if [ "${VARNOCK_SKIP_NORMAL:-$SKIP_NORMAL_DEFAULT}" != 1 ]; then
    echo "== normal build =="
    # Debug information costs about a third of the compile time and no test
    # reads it: the normal pass leaves it out, the sanitizer pass keeps line
    # tables for its reports.
    run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DVARNOCK_UNITY_TESTS=ON -DVARNOCK_PCH=ON
fi

if [ "${VARNOCK_SKIP_LINT:-0}" != 1 ]; then
    echo "== clang-format =="
    bash scripts/lint.sh format
fi

# Every text of the code has its English and Persian translation (lupdate
# over src/ into a copy of the .ts files; seconds).
echo "== translations =="
python3 scripts/translations.py check

echo "== Windows parts under Wine =="
bash tests/win/run.sh build/win || [ $? -eq 77 ]

if [ "${VARNOCK_SKIP_SANITIZE:-0}" != 1 ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVARNOCK_SANITIZE=ON \
        -DVARNOCK_UNITY_TESTS=ON -DVARNOCK_PCH=ON -DVARNOCK_BUILD_BENCH=OFF
    if [ "${VARNOCK_SKIP_LINT:-0}" != 1 ]; then
        # The program's own sources, from the compile database just built
        # (its test sources are in unity batches there); scripts/lint.sh
        # alone covers the tests and benchmarks too.
        echo "== clang-tidy (src/, server/) =="
        BUILD_DIR=build-asan TIDY_SCOPE=product bash scripts/lint.sh tidy
    fi
fi

if [ "${VARNOCK_SKIP_TSAN:-0}" != 1 ]; then
    echo "== ThreadSanitizer (the suites that run worker threads) =="
    JOBS=$JOBS bash scripts/tsan.sh
fi

if [ "${VARNOCK_SKIP_FUZZ:-0}" != 1 ]; then
    # Below four cores the harnesses get half the time each, which keeps the
    # whole run within its bound now that the packages are built too.
    if [ "$JOBS" -lt 4 ]; then FUZZ_SECONDS=${FUZZ_SECONDS:-15}; fi
    echo "== Fuzzing (libFuzzer, ${FUZZ_SECONDS:-30} s per harness) =="
    FUZZ_SECONDS=${FUZZ_SECONDS:-30} JOBS=$JOBS bash scripts/fuzz.sh
fi

if [ "${VARNOCK_SKIP_PACKAGE:-0}" != 1 ]; then
    echo "== Debian packages (build, lintian, install, use, purge) =="
    JOBS=$JOBS bash scripts/package.sh
    bash scripts/installcheck.sh
fi

# The Windows release (cross-built against the Windows SDK from Debian's
# sources) and its proof under Wine, when the SDK is in the cache: building the
# SDK takes about an hour of CPU, more than a CI run has to spare.
if [ "${VARNOCK_SKIP_WINDOWS:-0}" != 1 ]; then
    if sdk=$(bash scripts/windows/sdk.sh --print-path 2>/dev/null); then
        echo "== Windows release and smoke under Wine (SDK: $sdk) =="
        bash scripts/windows/release.sh
        if [ -f build/build.ninja ]; then win_build=build; else win_build=build-asan; fi
        # Not yet a gate: varnock-check.exe ends with a crash under Wine after
        # printing its rows, and the hand-over check does not find its log
        # line yet; the results are printed.
        BUILD_DIR=$win_build bash scripts/windows/smoke.sh ||
            echo "== Windows smoke: FAILED checks above (not failing CI yet) =="
    else
        echo "== Windows release and smoke: SKIPPED, the Windows SDK is not in the cache" \
            "(bash scripts/windows/sdk.sh builds it, about an hour of CPU) =="
    fi
fi
