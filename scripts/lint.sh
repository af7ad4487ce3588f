#!/usr/bin/env bash
# Format and static analysis, both with zero findings:
# - clang-format --dry-run --Werror over every C++ file of ours;
# - clang-tidy (.clang-tidy) over our sources, in parallel, from the compile
#   database of a configured build (BUILD_DIR, default build; configured here
#   when missing; the generated Qt sources are built first).
#   FORMAT_ONLY=1 stops after the format check.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${BUILD_DIR:-build}

mapfile -t files < <(git ls-files '*.cpp' '*.h')
echo "== clang-format: ${#files[@]} files =="
clang-format --dry-run --Werror "${files[@]}"
# FORMAT_ONLY=1: the format check alone (seconds; clang-tidy costs CPU-hours).
[ "${FORMAT_ONLY:-0}" = 1 ] && exit 0

if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOCK_UNITY_TESTS=OFF \
        >/dev/null
fi
# moc and rcc output that our sources include must exist before analysis.
mapfile -t autogen < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^\([^:]*_autogen\): phony$/\1/p' | grep -v CMakeFiles)
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${autogen[@]}" >/dev/null

mapfile -t sources < <(git ls-files 'src/*.cpp' 'server/*.cpp' 'tests/*.cpp' 'bench/*.cpp' \
    | grep -v '^tests/fuzz/' | grep -v '/win/')
# A unity build lists its batches instead of the files: each file must be there.
for f in "${sources[@]}"; do
    grep -qF "\"file\": \"$PWD/$f\"" "$BUILD_DIR/compile_commands.json" \
        || { echo "lint: $f is not in $BUILD_DIR/compile_commands.json (a unity build?)"; exit 1; }
done
echo "== clang-tidy: ${#sources[@]} files =="
# The path analysis in its shallow mode: the deep one costs four times as
# much per file here and found nothing more. tests/ and bench/ leave it out
# (their .clang-tidy).
log="$BUILD_DIR/clang-tidy.log"
run-clang-tidy -quiet -j "$JOBS" -p "$BUILD_DIR" \
    -extra-arg=-Xclang -extra-arg=-analyzer-config -extra-arg=-Xclang -extra-arg=mode=shallow \
    "${sources[@]/#/$PWD/}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" || true
if grep -E '(warning|error): ' "$log" >/dev/null; then
    grep -E '(warning|error): ' "$log" | sort -u | head -200
    echo "clang-tidy: findings above (full log: $log)"
    exit 1
fi
echo "clang-tidy: no findings"
