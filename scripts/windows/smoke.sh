#!/usr/bin/env bash
# Proves the Windows release under Wine, in a throw-away prefix set to
# Windows 10 on a private Xvfb display:
#   - the installer's pages (screenshots), then a silent install over that
#     copy that keeps the user's data; the Start-menu shortcut, the folder entry
#     and the Apps & features entry;
#   - varnock-check.exe against the catalogue simulator and a Linux
#     varnock-recordd gives the same rows as the Linux checker, over HTTP and
#     over HTTPS (the test authority named by VARNOCK_CA_BUNDLE); an unknown
#     authority and a wrong host name are refused by both;
#   - varnock.exe shows its window in English and Persian at 100 % and 150 %
#     (screenshots), and a second start with a folder hands it to the first;
#   - the silent uninstall leaves no program file, shortcut or folder entry,
#     and keeps the user's data.
# Ends with "smoke: N passed, N failed"; exit 1 when a check failed.
#
# usage: scripts/windows/smoke.sh
#   dist/ must hold the release (scripts/windows/release.sh builds it when not).
#   BUILD_DIR       the Linux build with varnock-check, varnock-recordd,
#                   catalogsim and varnock-libmaker (default build; built here)
#   VARNOCK_SHOTS   where the screenshots go (default dist/screenshots)
#   VARNOCK_SMOKE_SKIP  parts to leave out, said in the output: "checker"
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(Varnock VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
dist=$root/dist
setup=$dist/Varnock-$version-setup.exe
build=${BUILD_DIR:-$root/build}
bin=$build/bin
shots=${VARNOCK_SHOTS:-$dist/screenshots}
started=$(date +%s)

for tool in wine Xvfb xdotool xwd xwdtopnm pnmtopng python3 curl; do
    command -v $tool >/dev/null || {
        echo "smoke: $tool is missing (scripts/deps.sh installs it)" >&2
        exit 1
    }
done
[ -f "$setup" ] || bash "$root/scripts/windows/release.sh"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target varnock-check varnock-recordd catalogsim varnock-libmaker >/dev/null

work=$(mktemp -d /tmp/varnock-smoke.XXXXXX)
# shellcheck source=wine-common.sh
source "$root/scripts/windows/wine-common.sh"
trap 'wine_cleanup; rm -rf "$work"' EXIT
mkdir -p "$shots"

passed=0
failed=0
# check NAME COMMAND...: one result line.
check() {
    local name=$1
    shift
    if "$@"; then
        echo "PASS  $name"
        passed=$((passed + 1))
    else
        echo "FAIL  $name"
        failed=$((failed + 1))
    fi
}

wine_prefix
echo "smoke: Wine prefix ready ($(($(date +%s) - started)) s)"
appdata=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
instdir=$appdata/Programs/Varnock
start_menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
reg_default() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_[A-Z_]* *//p'; }
reg_missing() { ! wine reg query "$1" >/dev/null 2>&1; }
entry='HKCU\Software\Classes\Directory\shell\brastel'
uninst='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnock'

# --- the installer's pages, then a silent install over that copy --------------
wine "$setup" >"$work/setup.log" 2>&1 &
setup_pid=$!
page=0
for name in welcome scope folder finish; do
    if id=$(wait_window "Varnock" 30); then
        sleep 1
        page=$((page + 1))
        screenshot "$shots/installer-$page-$name.png" "$id"
        # Next (the finish page: close without starting the program).
        [ $name = finish ] && xdotool key --window "$id" space
        xdotool key --window "$id" Return
        [ $name != folder ] || sleep 4 # the files are copied
    fi
done
wait $setup_pid 2>/dev/null || true
wineserver -w
check "the installer's four pages" [ $page = 4 ]
check "interactive install: varnock.exe in %LOCALAPPDATA%\\Programs\\Varnock" [ -f "$instdir/varnock.exe" ]

# The user's data beside a per-user copy survives an upgrade in place.
mkdir -p "$instdir/data"
printf '[StringValue]\nlanguage=en\n' >"$instdir/data/setting.ini"
cp "$instdir/data/setting.ini" "$work/setting.ini"
status=0
wine "$setup" /S >>"$work/setup.log" 2>&1 || status=$?
wineserver -w
check "silent install exits 0" [ $status = 0 ]
check "silent install over the earlier copy keeps the user's data" cmp -s "$work/setting.ini" "$instdir/data/setting.ini"
check "installed: both programs, the Qt platform plugin, endpoints.ini" \
    test -f "$instdir/varnock.exe" -a -f "$instdir/varnock-check.exe" \
    -a -f "$instdir/platforms/qwindows.dll" -a -f "$instdir/endpoints.ini"
check "a per-user copy has no installed-copy marker (data beside the program)" [ ! -e "$instdir/installed-copy" ]
check "Start-menu shortcut" [ -f "$start_menu/Varnock.lnk" ]
exe_win=$(winpath "$instdir/varnock.exe")
check "folder entry: caption" [ "$(reg_default "$entry")" = "Check Update (Brastel)" ]
check "folder entry: command" [ "$(reg_default "$entry\\command")" = "\"$exe_win\" \"%1\"" ]
check "Apps & features: name, version, publisher" \
    [ "$(reg_value "$uninst" DisplayName)|$(reg_value "$uninst" DisplayVersion)|$(reg_value "$uninst" Publisher)" = "Varnock|$version|Varnock developers" ]
check "Apps & features: icon, size, uninstaller" \
    [ -n "$(reg_value "$uninst" DisplayIcon)" -a -n "$(reg_value "$uninst" EstimatedSize)" -a -n "$(reg_value "$uninst" QuietUninstallString)" ]

# --- the checker: Linux and Windows give the same rows -------------------------
lib=$work/library
"$bin/varnock-libmaker" "$lib" 3 10 >/dev/null
skipped=()
if [[ " ${VARNOCK_SMOKE_SKIP:-} " == *" checker "* ]]; then
    skipped+=("the checker comparison (VARNOCK_SMOKE_SKIP=checker)")
else
start_recordd
start_catalogue http --generate 30
start_catalogue https --generate 30 --tls 127.0.0.1
start_catalogue wronghost --generate 30 --tls wrong-host.example
check_exe=$instdir/varnock-check.exe
ca=$work/https/test-authority.pem
other_ca=$work/wronghost/test-authority.pem

compare() { # NAME CATALOGUE CA
    local name=$1 sim=$2 ca=$3
    (
        while IFS= read -r line; do export "${line?}"; done < <(catalogue_env "$sim")
        check_linux "$work/$name.linux.json" "$ca" "$lib"
        check_wine "$work/$name.wine.json" "$ca" "$lib" "$check_exe"
    ) || return 1
    same_rows "$work/$name.linux.json" "$work/$name.wine.json" "$lib" "$(winpath "$lib")" |
        sed "s/^/      $name: /"
}
check "HTTP: varnock-check.exe gives the Linux checker's rows" compare http http ""
check "HTTP: the patches were found (No Update and Update rows)" \
    [ "$(rows_with "No Update" "$work/http.wine.json")" = 20 -a "$(rows_with Update "$work/http.wine.json")" = 10 ]
check "HTTPS with the test authority: the same rows" compare https https "$ca"
check "HTTPS with the test authority: the same results as over HTTP" \
    [ "$(rows_with "No Update" "$work/https.wine.json")" = 20 ]
check "HTTPS, unknown authority: refused by both" compare unknown-ca https "$other_ca"
check "HTTPS, unknown authority: no row could be checked" [ "$(rows_with "No Update" "$work/unknown-ca.wine.json")" = 0 ]
check "HTTPS, wrong host name: refused by both" compare wrong-host wronghost "$other_ca"
check "HTTPS, wrong host name: no row could be checked" [ "$(rows_with "No Update" "$work/wrong-host.wine.json")" = 0 ]
fi

# --- the window ------------------------------------------------------------------
# A fresh application folder per language, so every start is a first start.
window() { # LANGUAGE SCALE
    local language=$1 scale=$2 home=$work/home-$1-$2
    mkdir -p "$home/data"
    printf '[StringValue]\nlanguage=%s\n' "$language" >"$home/data/setting.ini"
    wine_dpi "$scale"
    VARNOCK_HOME=$(winpath "$home") wine "$instdir/varnock.exe" >"$home.log" 2>&1 &
    local pid=$!
    local id
    if ! id=$(wait_window "Varnock" 90); then
        kill $pid 2>/dev/null || true
        return 1
    fi
    sleep 3 # the first page and its pictures
    screenshot "$shots/window-$language-$scale.png"
    if [ "$language-$scale" = en-100 ]; then
        # A second start with a folder hands it to the first and ends. It
        # logs into a folder of its own (the program logs only where a
        # data\log.txt exists, and the first instance's next save would
        # write over a shared one); the hand-off does not depend on it.
        local second=$work/second-start status=0
        mkdir -p "$second/data"
        : >"$second/data/log.txt"
        VARNOCK_HOME=$(winpath "$second") timeout 60 wine "$instdir/varnock.exe" "$(winpath "$lib/Folder 02")" \
            >"$home.second.log" 2>&1 || status=$?
        handed=$status
        sleep 1
        kill -0 $pid 2>/dev/null && first_alive=1
        grep -a "SendParam" "$second/data/log.txt" >"$work/handover.txt" 2>/dev/null || true
    fi
    xdotool windowclose "$id" 2>/dev/null || true
    kill $pid 2>/dev/null || true
    wineserver -w
}
handed=x
first_alive=0
for scale in 100 150; do
    for language in en fa; do
        check "varnock.exe shows its window ($language, $scale %)" window $language $scale
    done
done
wine_dpi 100
check "a second start with a folder ends at once (exit 0)" [ "$handed" = 0 ]
check "the first instance keeps running" [ "$first_alive" = 1 ]
check "the folder was handed over (log: SendParam)" grep -q "Folder 02" "$work/handover.txt"

# --- the silent uninstall ----------------------------------------------------------
status=0
wine "$instdir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || status=$?
# The uninstaller runs on from a copy of itself: wait for it.
for _ in $(seq 1 100); do
    [ -e "$instdir/varnock.exe" ] || break
    sleep 0.2
done
wineserver -w
check "silent uninstall exits 0" [ $status = 0 ]
check "no program file is left" [ -z "$(find "$instdir" -iname '*.exe' -o -iname '*.dll' 2>/dev/null)" ]
check "the folder entry is gone" reg_missing "$entry"
check "the Apps & features entry is gone" reg_missing "$uninst"
check "the Start-menu shortcut is gone" [ ! -e "$start_menu/Varnock.lnk" ]
check "the user's data is kept" cmp -s "$work/setting.ini" "$instdir/data/setting.ini"

echo "smoke: screenshots in $shots"
echo "smoke: done in $(($(date +%s) - started)) s"
for part in "${skipped[@]}"; do echo "smoke: SKIPPED $part"; done
echo "smoke: $passed passed, $failed failed"
[ $failed = 0 ]
