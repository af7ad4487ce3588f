#!/usr/bin/env bash
# Format and static analysis, both with zero findings.
#   scripts/lint.sh [format|tidy|all]     (default: all)
# - format: clang-format --dry-run --Werror over every C++ file of ours;
# - tidy: clang-tidy (.clang-tidy) in parallel (scripts/tidy.py, which skips a
#   file unchanged since a clean analysis), from the compile database of a
#   configured build: BUILD_DIR, default build-lint, configured here when
#   missing.
#   TIDY_SCOPE=product analyses src/ and server/ only; the default, all, adds
#   tests/ and bench/ (several times the cost).
set -euo pipefail
cd "$(dirname "$0")/.."

WHAT=${1:-all}
JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${BUILD_DIR:-build-lint}

if [ "$WHAT" = format ] || [ "$WHAT" = all ]; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
    echo "== clang-format: ${#files[@]} files =="
    clang-format --dry-run --Werror "${files[@]}"
fi
[ "$WHAT" = tidy ] || [ "$WHAT" = all ] || exit 0

# Only the compile database is needed: no source of ours includes generated
# code.
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOCK_UNITY_TESTS=OFF \
        >/dev/null
fi

# Windows-only sources (…/win/, *_win.cpp) are not in a Linux compile database.
if [ "${TIDY_SCOPE:-all}" = product ]; then
    mapfile -t sources < <(git ls-files 'src/*.cpp' 'server/*.cpp' | grep -v -e '/win/' -e '_win\.cpp$')
else
    mapfile -t sources < <(git ls-files 'src/*.cpp' 'server/*.cpp' 'tests/*.cpp' 'bench/*.cpp' \
        | grep -v '^tests/fuzz/' | grep -v -e '/win/' -e '_win\.cpp$')
fi
echo "== clang-tidy: ${#sources[@]} files =="
# The path analysis in its shallow mode: the deep one costs four times as
# much per file here and found nothing more. tests/ and bench/ leave it out
# (their .clang-tidy).
python3 scripts/tidy.py -p "$BUILD_DIR" -j "$JOBS" --log "$BUILD_DIR/clang-tidy.log" \
    --extra-arg=-Xclang --extra-arg=-analyzer-config --extra-arg=-Xclang --extra-arg=mode=shallow \
    "${sources[@]}"
