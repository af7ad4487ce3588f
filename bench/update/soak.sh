#!/usr/bin/env bash
# Self-update soak: N updates in a row of a copied portable install from the
# OLD build to the NEW build, each through the real program under Xvfb (its
# update tour presses "Get New Version" and "بروز رسانی" as a user would)
# against a real varnock-recordd; then one install forced to fail (a file the
# installer cannot replace). Prints, per run, the seconds from start to the new
# program's first words and whether every file is the new one (SHA-256); and
# the forced failure's outcome. Screenshots land in OUT/shots-*. The program
# copied under the name varnock is the test build's varnock-tour: the desktop
# program with the update tour.
# usage: bench/update/soak.sh OLD_BIN_DIR NEW_BIN_DIR [RUNS=20] [OUT=/tmp/varnock-soak]
set -euo pipefail
old=$(cd "$1" && pwd); new=$(cd "$2" && pwd)
runs=${3:-20}; out=${4:-/tmp/varnock-soak}
files=(varnock varnock-check endpoints.ini)
# A file of the install taken from the build: varnock is the touring program.
source_of() { [ "$1" = varnock ] && echo varnock-tour || echo "$1"; }
rm -rf "$out"; mkdir -p "$out"
version_of() { "$1/varnock-check" --version 2>/dev/null | awk '{print $2}'; }
oldv=$(version_of "$old"); newv=$(version_of "$new")
echo "soak: $runs updates $oldv -> $newv"

# The record server, with the new version published and signed.
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
port=$((20000 + RANDOM % 20000))
export VARNOCK_API_KEY=soak-client-key-0123456789abcdef
"$old/varnock-recordd" serve --config /dev/null --data "$out/recordd" --listen 127.0.0.1:$port \
    --access-log off --write-rate 0 >"$out/recordd.log" 2>&1 &
server=$!
cleanup() { kill "$server" "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
sleep 1
admin() { "$old/varnock-recordd" "$@" --config /dev/null --data "$out/recordd" >>"$out/admin.log" 2>&1; }
admin seed --version "$oldv"
pk=$("$old/varnock-recordd" keygen "$out/vendor.key")
# The release: the new build's files; its endpoints.ini marked, so that every
# file of the update differs from the old one.
mkdir -p "$out/release"
for f in "${files[@]}"; do cp -p "$new/$(source_of "$f")" "$out/release/$f"; done
echo "; release $newv" >>"$out/release/endpoints.ini"
(cd "$out/release" && zip -q -X "$out/Varnock-$newv.zip" "${files[@]}")
admin publish-version --name "$newv" --file "$out/Varnock-$newv.zip" --sign-key "$out/vendor.key"
for f in "${files[@]}"; do sha256sum "$out/release/$f" | awk '{print $1}' >"$out/want-$f"; done

export DISPLAY=$display VARNOCK_RECORD_SERVER=http://127.0.0.1:$port VARNOCK_UPDATE_PUBLIC_KEY=$pk
export QT_QPA_PLATFORM=xcb
unset VARNOCK_HOME

# One update of a fresh copy; prints "<seconds> <result line> <files new>".
update() { # app-folder tour-folder
    local app=$1 tour=$2 start end
    rm -rf "$app"; mkdir -p "$app"
    for f in "${files[@]}"; do cp -p "$old/$(source_of "$f")" "$app/$f"; done
    start=$(date +%s.%N)
    VARNOCK_UPDATE_TOUR_DIR=$tour "$app/varnock" >"$tour.log" 2>&1 &
    for _ in $(seq 600); do
        [ -s "$tour/selfupdate-result.txt" ] && grep -q "^running $newv\|failed\|not updated" \
            "$tour/selfupdate-result.txt" && break
        sleep 0.2
    done
    end=$(date +%s.%N)
    local same=0
    for f in "${files[@]}"; do
        [ "$(sha256sum "$app/$f" | awk '{print $1}')" = "$(cat "$out/want-$f")" ] && same=$((same + 1))
    done
    printf '%.1f s | %s | %d/%d files new\n' "$(echo "$end - $start" | bc)" \
        "$(cat "$tour/selfupdate-result.txt" 2>/dev/null || echo 'no result')" "$same" "${#files[@]}"
    sleep 0.5
}

ok=0
for i in $(seq "$runs"); do
    line=$(update "$out/app-$i" "$out/shots-$i")
    echo "run $i: $line"
    case $line in *"running $newv"*"${#files[@]}/${#files[@]} files new"*) ok=$((ok + 1)) ;; esac
done
echo "soak: $ok of $runs ended on $newv with every file new"

# Forced failure: varnock-check cannot be replaced (immutable; root).
app=$out/app-fail; rm -rf "$app"; mkdir -p "$app"
for f in "${files[@]}"; do cp -p "$old/$(source_of "$f")" "$app/$f"; done
chattr +i "$app/varnock-check"
for f in "${files[@]}"; do sha256sum "$app/$f"; done >"$out/before-fail"
VARNOCK_UPDATE_TOUR_DIR=$out/shots-fail "$app/varnock" >"$out/shots-fail.log" 2>&1 &
for _ in $(seq 600); do
    grep -q "install failed" "$out/shots-fail/selfupdate-result.txt" 2>/dev/null && break
    sleep 0.2
done
chattr -i "$app/varnock-check"
echo "forced failure: $(cat "$out/shots-fail/selfupdate-result.txt" 2>/dev/null || echo 'no result')"
if (cd "$app" && for f in "${files[@]}"; do sha256sum "$app/$f"; done | diff -q - "$out/before-fail" >/dev/null); then
    echo "forced failure: every file is the old one ($oldv intact)"
else
    echo "forced failure: FILES CHANGED"
fi
