#!/usr/bin/env bash
# varnock-check.exe under Wine against the Linux varnock-check on the same
# library of 2,000 header-bearing packages (20 folders of 100), the same
# catalogue simulator and a Linux varnock-recordd: a first check (every title
# asked of the catalogue) and a re-check (every title cached and fresh), each
# in a fresh application folder for the first and the same one for the
# second. Prints wall and CPU seconds of each; the rows of both must match.
# For information: Wine is not Windows.
#
# usage: bench/windows/bench_wine_check.sh [FOLDERS PER_FOLDER]
#   BUILD_DIR  the Linux build (default build); the release must be in dist/
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/../.." && pwd)
folders=${1:-20}
per=${2:-100}
bin=${BUILD_DIR:-$root/build}/bin
zip=$(ls "$root"/dist/Varnock-*-windows-x64.zip 2>/dev/null | head -n1)
[ -n "$zip" ] || {
    echo "bench_wine_check: no release in dist/ (scripts/windows/release.sh)" >&2
    exit 1
}
work=$(mktemp -d /tmp/varnock-winebench.XXXXXX)
# shellcheck source=../../scripts/windows/wine-common.sh
source "$root/scripts/windows/wine-common.sh"
trap 'wine_cleanup; rm -rf "$work"' EXIT

unzip -q "$zip" -d "$work/win"
exe=$work/win/Varnock/varnock-check.exe
wine_prefix
lib=$work/library
"$bin/varnock-libmaker" "$lib" "$folders" "$per"
start_recordd
start_catalogue sim --generate $((folders * per))
while IFS= read -r line; do export "${line?}"; done < <(catalogue_env sim)

# timed LABEL COMMAND...: wall and CPU (user + system, children included)
# seconds, printed on the script's own output (a timed command's output may be
# sent to a file). The command may be a shell function.
exec 4>&1
timed() {
    local label=$1 wall user sys
    shift
    local TIMEFORMAT='%R %U %S'
    { time "$@" 2>&3; } 3>&2 2>"$work/time"
    read -r wall user sys <"$work/time"
    printf '%-34s wall %6.2f s   cpu %6.2f s\n' "$label" "$wall" "$(echo "$user + $sys" | bc)" >&4
}
# Wine starts its services with the first program: not part of a run.
wine cmd /c exit 0 >/dev/null 2>&1

for system in linux wine; do
    out=$work/$system
    if [ $system = linux ]; then
        run() { check_linux "$@"; }
    else
        run() { check_wine "$@" "$exe"; }
    fi
    timed "$system: first check" run "$out-first.json" "" "$lib"
    # The re-check keeps the first's application folder (its cache).
    home=$out-first.json.home
    if [ $system = linux ]; then
        timed "$system: re-check" env VARNOCK_HOME="$home" "$bin/varnock-check" --json --no-progress "$lib" \
            >"$out-again.json" 2>/dev/null
    else
        timed "$system: re-check" env VARNOCK_HOME="$(winpath "$home")" wine "$exe" --json --no-progress \
            "$(winpath "$lib")" >"$out-again.json" 2>/dev/null
    fi
done
same_rows "$work/linux-first.json" "$work/wine-first.json" "$lib" "$(winpath "$lib")"
same_rows "$work/linux-again.json" "$work/wine-again.json" "$lib" "$(winpath "$lib")"
