#!/usr/bin/env bash
# Builds the Windows release on Linux: cross-compiles varnock.exe and
# varnock-check.exe against the Windows SDK (scripts/windows/sdk.sh, built
# first when missing) and writes to dist/:
#   Varnock-<version>-windows-x64.zip   the portable copy
#   Varnock-<version>-setup.exe         the installer (NSIS)
# The folder holds exactly the DLLs the programs and their Qt plugins load,
# found by walking their imports; everything is stripped.
#
# Signing: with VARNOCK_SIGN_PKCS12 naming a PKCS#12 certificate (and
# VARNOCK_SIGN_PASSWORD_FILE a file holding its password, if it has one) the
# programs and the installer are signed with osslsigncode; without, the
# release is unsigned and the script says so.
#
# usage: scripts/windows/release.sh [--version V] [--out DIR]
#   VARNOCK_WINDOWS_BUILD   the build folder (default build-windows)
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/../.." && pwd)
mingw=x86_64-w64-mingw32

version=$(sed -n 's/^project(Varnock VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
out=$root/dist
while [ $# -gt 0 ]; do
    case $1 in
    --version)
        version=$2
        shift 2
        ;;
    --out)
        out=$2
        shift 2
        ;;
    *)
        echo "usage: $0 [--version V] [--out DIR]" >&2
        exit 2
        ;;
    esac
done
case $version in
'' | *[!0-9A-Za-z.+~-]*)
    echo "release: the version \"$version\" is not a version number" >&2
    exit 2
    ;;
esac
build=${VARNOCK_WINDOWS_BUILD:-$root/build-windows}
log() { echo "release: $*" >&2; }
started=$(date +%s)

sdk=$(bash "$root/scripts/windows/sdk.sh" | tail -n1)
[ -f "$sdk/.complete" ] || {
    log "the Windows SDK is not built"
    exit 1
}

# --- the programs -------------------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DVARNOCK_WINDOWS_SDK="$sdk" \
    -DCMAKE_BUILD_TYPE=Release \
    -DVARNOCK_RELEASE_VERSION="$version" \
    -DVARNOCK_BUILD_TESTS=OFF -DVARNOCK_BUILD_BENCH=OFF -DVARNOCK_BUILD_SERVER=OFF \
    -DVARNOCK_ARTWORK_PNG=ON "${launcher[@]}" >"$build.configure.log" 2>&1 || {
    cat "$build.configure.log" >&2
    exit 1
}
nice cmake --build "$build" -j"${VARNOCK_JOBS:-$(nproc)}" --target varnock varnock-check >&2
log "built varnock.exe and varnock-check.exe $version ($(($(date +%s) - started)) s)"

# --- the folder ---------------------------------------------------------------
stage=$out/stage/Varnock
rm -rf "$out/stage"
mkdir -p "$stage" "$out"
cp "$build/bin/varnock.exe" "$build/bin/varnock-check.exe" "$stage/"
cp "$root/config/endpoints.ini" "$stage/endpoints.ini"

# Qt's plugins: the Windows platform, the native style, the picture formats.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll
    imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll)
for p in "${plugins[@]}"; do
    [ -f "$sdk/plugins/$p" ] || {
        log "the SDK has no Qt plugin $p"
        exit 1
    }
    mkdir -p "$stage/$(dirname "$p")"
    cp "$sdk/plugins/$p" "$stage/$p"
done

# Where a DLL a program imports comes from: the SDK, then MinGW's runtime.
gcc_dir=$(dirname "$($mingw-g++-posix -print-libgcc-file-name)")
dll_dirs=("$sdk/bin" "$gcc_dir" "/usr/$mingw/lib" "/usr/$mingw/bin" /usr/lib/gcc/$mingw/*-posix)
find_dll() {
    local d
    for d in "${dll_dirs[@]}"; do
        [ -f "$d/$1" ] && {
            echo "$d/$1"
            return 0
        }
    done
    return 1
}
# A DLL of Windows itself: MinGW has its import library (kernel32.dll ->
# libkernel32.a), or it is one of the API sets.
is_windows_dll() {
    local name=${1,,}
    case $name in api-ms-win-* | ext-ms-win-*) return 0 ;; esac
    [ -f "/usr/$mingw/lib/lib${name%.dll}.a" ]
}
imports() { $mingw-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

declare -A seen=()
missing=()
queue=("$stage"/*.exe)
for p in "${plugins[@]}"; do queue+=("$stage/$p"); done
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=${dll,,}
        [ -z "${seen[$key]:-}" ] || continue
        seen[$key]=1
        if from=$(find_dll "$dll"); then
            cp "$from" "$stage/$dll"
            queue+=("$stage/$dll")
        elif ! is_windows_dll "$dll"; then
            missing+=("$dll (imported by $(basename "$file"))")
        fi
    done < <(imports "$file")
done
if [ ${#missing[@]} -gt 0 ]; then
    log "DLLs found nowhere: ${missing[*]}"
    exit 1
fi
find "$stage" -name '*.dll' -o -name '*.exe' | xargs $mingw-strip --strip-unneeded
log "folder: $(find "$stage" -name '*.dll' | wc -l) DLLs, $(du -sh "$stage" | cut -f1)"

# --- signing ------------------------------------------------------------------
signed=0
sign() {
    local file=$1 pass=()
    [ -n "${VARNOCK_SIGN_PASSWORD_FILE:-}" ] && pass=(-readpass "$VARNOCK_SIGN_PASSWORD_FILE")
    osslsigncode sign -pkcs12 "$VARNOCK_SIGN_PKCS12" "${pass[@]}" -h sha256 \
        -n "Varnock" -in "$file" -out "$file.signed" >/dev/null
    mv "$file.signed" "$file"
}
if [ -n "${VARNOCK_SIGN_PKCS12:-}" ]; then
    command -v osslsigncode >/dev/null || {
        log "signing needs osslsigncode"
        exit 1
    }
    sign "$stage/varnock.exe"
    sign "$stage/varnock-check.exe"
    signed=1
fi

# --- the zip ------------------------------------------------------------------
zip_file=$out/Varnock-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$out/stage" && TZ=UTC zip -qrX9 "$zip_file" Varnock)

# --- the installer ------------------------------------------------------------
setup=$out/Varnock-$version-setup.exe
nsh=$out/stage/files.nsh
{
    # What the installer puts in place and the uninstaller takes away again;
    # anything else in the folder is the user's (a per-user install keeps its
    # data beside the program).
    echo '!macro VarnockInstallFiles'
    (cd "$stage" && find . -mindepth 1 -type d | sort) | while read -r d; do
        d=${d#./}
        echo "  CreateDirectory \"\$INSTDIR\\${d//\//\\}\""
    done
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f=${f#./}
        echo "  File \"/oname=\$INSTDIR\\${f//\//\\}\" \"$stage/$f\""
    done
    echo '!macroend'
    echo '!macro VarnockRemoveFiles'
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f=${f#./}
        echo "  Delete \"\$INSTDIR\\${f//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
        d=${d#./}
        echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""
    done
    echo '!macroend'
} >"$nsh"
size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" \
    -DFILEVERSION="$(echo "$version" | grep -o '[0-9]\+' | head -n3 | paste -sd. -).0" \
    -DFILES_NSH="$nsh" -DSIZE_KB="$size_kb" \
    -DICON="$build/packaging/windows/varnock.ico" \
    -DOUTFILE="$setup" "$root/packaging/windows/installer.nsi" >&2
[ "$signed" = 0 ] || sign "$setup"

if [ "$signed" = 1 ]; then
    log "signed with $(basename "$VARNOCK_SIGN_PKCS12")"
else
    log "the release is UNSIGNED (no certificate given: set VARNOCK_SIGN_PKCS12)"
fi
log "$(du -h "$zip_file" | cut -f1) $zip_file"
log "$(du -h "$setup" | cut -f1) $setup"
log "done in $(($(date +%s) - started)) s"
