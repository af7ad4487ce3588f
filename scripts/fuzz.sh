#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang (ASan + UBSan) and
# runs each for FUZZ_SECONDS (30) from its seed corpus. A crash leaves its
# input in build-fuzz/artifacts/ and fails the run: copy it into
# tests/fuzz/corpus/<name>/ and add a regular test for it.
#   FUZZ_SECONDS=300 bash scripts/fuzz.sh [name ...]
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
SECONDS_EACH=${FUZZ_SECONDS:-30}
DIR=${FUZZ_DIR:-build-fuzz}
ALL=(packagename packageheader tablefile ini json handoff)
NAMES=("${@:-${ALL[@]}}")

# Line tables are all a crash report needs.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVARNOCK_FUZZ=ON -DVARNOCK_PCH=ON -DVARNOCK_BUILD_TESTS=OFF \
    -DVARNOCK_BUILD_BENCH=OFF -DVARNOCK_BUILD_SHELL=OFF >/dev/null
targets=()
for n in "${NAMES[@]}"; do targets+=("fuzz_$n"); done
cmake --build "$DIR" -j "$JOBS" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$DIR/artifacts"
status=0
for n in "${NAMES[@]}"; do
    work="$DIR/corpus/$n"
    mkdir -p "$work"
    log="$DIR/fuzz_$n.log"
    # Answers are megabytes where names are bytes: the JSON reader gets inputs
    # long enough to nest past any stack (its deep seed is 140 KB).
    max_len=()
    [ "$n" = json ] && max_len=(-max_len=262144)
    # The seeds stay as they are; what the fuzzer finds goes to the work corpus.
    if "$DIR/bin/fuzz_$n" "$work" "tests/fuzz/corpus/$n" -max_total_time="$SECONDS_EACH" \
        "${max_len[@]}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$DIR/artifacts/$n-" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz_$n: ${runs:-?} runs in ${SECONDS_EACH}s, no findings"
    else
        echo "fuzz_$n: FAILED (log: $log)"
        tail -40 "$log"
        status=1
    fi
done
exit $status
