#!/usr/bin/env bash
# Builds the Windows test program (tests/win with the Win32 sources of
# src/platform/win and src/update) with MinGW-w64, statically, and runs it
# under Wine in a throw-away prefix without a display. Prints how long the
# prefix took to create and the suite to run. Exit 77 (skipped) when MinGW-w64
# or Wine is missing.
# usage: tests/win/run.sh [OUTPUT_DIR]   (default build/win)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/win}

cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++) || {
    echo "win suite: no MinGW-w64 compiler, skipped"
    exit 77
}
command -v wine >/dev/null || {
    echo "win suite: no wine, skipped"
    exit 77
}
mkdir -p "$out"

flags=(-std=c++17 -O0 -Wall -Wextra -Werror -static -I"$root/src" -I"$root/tests/win")
sources=("$root"/tests/win/winmain.cpp "$root"/tests/win/test_*.cpp
    "$root"/src/platform/win/*.cpp "$root"/src/update/updatebat.cpp
    "$root"/src/update/installjournal.cpp "$root"/src/foundation/perthread_win.cpp)
start=$(date +%s.%N)
"$cxx" "${flags[@]}" "${sources[@]}" -o "$out/winsuite.exe" -ladvapi32 -liphlpapi -lws2_32 -lshell32 &
"$cxx" "${flags[@]}" "$root/tests/win/standin.cpp" "$root/src/update/installjournal.cpp" \
    -o "$out/standin.exe" -lshell32 &
wait %1 && wait %2
built=$(date +%s.%N)

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono, Gecko or menu entries in the prefix; no display: Wine's null driver.
export WINEDLLOVERRIDES="mscoree,mshtml=d;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine names files in the locale's charset: UTF-8 keeps non-Latin names.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Output goes to files: Wine's background services inherit the descriptors and
# would keep a pipe open after the program has ended.
wine wineboot --init >"$work/wineboot.log" 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$work/wineboot.log" 2>&1
prefix=$(date +%s.%N)
status=0
(cd "$out" && wine winsuite.exe) >"$work/suite.log" 2>&1 || status=$?
ended=$(date +%s.%N)
tr -d '\r' <"$work/suite.log"
wineserver -w 2>/dev/null || true
awk -v b="$start" -v c="$built" -v p="$prefix" -v e="$ended" 'BEGIN {
    printf "win suite: built in %.1f s, Wine prefix created in %.1f s, suite ran in %.1f s\n",
        c - b, p - c, e - p }'
exit $status
