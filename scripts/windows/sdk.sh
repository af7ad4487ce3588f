#!/usr/bin/env bash
# Builds the Windows SDK that the Windows release links against: Qt (qtbase),
# curl with Schannel, libzip, libsodium, libwebp and nlohmann-json, each
# cross-compiled with MinGW-w64 from Debian's source packages. Sources come
# through a private apt configuration (a deb-src entry in a folder of its own),
# without touching the system's apt set-up.
#
# The SDK lands in ${XDG_CACHE_HOME:-~/.cache}/varnock/windows-sdk-<key>, the
# key being a hash of this script, the toolchain file, the compiler, the host
# Qt and the source package versions. When that folder is complete the script
# only prints its path: a second run takes seconds. A failed build resumes at
# the package that failed.
#
# usage: scripts/windows/sdk.sh [--print-path] [--refresh]
#   --print-path   print the SDK's folder if it is built (exit 1 if not), build nothing
#   --refresh      read the source package lists again (newer Debian versions)
# Prints the SDK folder as its last line.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mingw=x86_64-w64-mingw32
jobs=${VARNOCK_JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varnock

print_only=0
refresh=0
for arg in "$@"; do
    case $arg in
    --print-path) print_only=1 ;;
    --refresh) refresh=1 ;;
    *)
        echo "usage: $0 [--print-path] [--refresh]" >&2
        exit 2
        ;;
    esac
done

# The source packages, in build order. qtbase is by far the longest.
packages=(nlohmann-json3 libsodium libwebp libzip curl qt6-base)

log() { echo "sdk: $*" >&2; }

# --- the private apt configuration -------------------------------------------
apt_dir=$cache/apt
apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)
apt_setup() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    : >"$apt_dir/sources.list"
    # The release and its security and point-release updates: the newest
    # source of each package that Debian 12 ships.
    cat >"$apt_dir/sources.list.d/varnock-src.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
    if [ "$refresh" = 1 ] || ! ls "$apt_dir"/lists/*Sources* >/dev/null 2>&1; then
        log "reading the source package lists"
        apt-get "${apt_opts[@]}" -q update >&2
    fi
}

# The version apt-get source would fetch, from the .dsc file it names.
source_version() {
    apt-get "${apt_opts[@]}" source --print-uris "$1" 2>/dev/null |
        sed -n "s/.*'.*\/$1_\([^_']*\)\.dsc'.*/\1/p" | head -n1 | sed 's/%2[bB]/+/g; s/%3[aA]/:/g' 
}

# --- the cache key --------------------------------------------------------------
if [ "$print_only" = 1 ] && ! ls "$apt_dir"/lists/*Sources* >/dev/null 2>&1; then
    exit 1
fi
apt_setup
versions=""
for p in "${packages[@]}"; do
    v=$(source_version "$p")
    [ -n "$v" ] || {
        log "no source package $p in the archive"
        exit 1
    }
    versions+="$p=$v "
done
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
[ -n "$host_qt" ] || {
    log "Debian's qt6-base-dev-tools (Qt's host tools) is not installed: run scripts/deps.sh"
    exit 1
}
command -v $mingw-g++-posix >/dev/null || {
    log "MinGW-w64 ($mingw-g++-posix) is not installed: run scripts/deps.sh"
    exit 1
}
compiler=$($mingw-g++-posix -dumpfullversion)
key=$({
    cat "$0" "$toolchain"
    echo "$versions host-qt=$host_qt mingw=$compiler"
} | sha256sum | cut -c1-16)
sdk=$cache/windows-sdk-$key
work=$cache/windows-sdk-$key.build

if [ -f "$sdk/.complete" ]; then
    log "Windows SDK ready (${versions% })"
    echo "$sdk"
    exit 0
fi
[ "$print_only" = 0 ] || exit 1

log "building the Windows SDK into $sdk with $jobs jobs"
log "sources: ${versions% }"
mkdir -p "$sdk" "$work"
started=$(date +%s)

# --- helpers ------------------------------------------------------------------
# Fetches and unpacks (with Debian's patches) one source package into
# $work/src/NAME and prints that folder.
fetch() {
    local p=$1 dir=$work/src/$1
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir" "$work/dl-$p"
        mkdir -p "$work/dl-$p" "$work/src"
        (cd "$work/dl-$p" && apt-get "${apt_opts[@]}" -q source "$p" >&2)
        local unpacked
        unpacked=$(find "$work/dl-$p" -mindepth 1 -maxdepth 1 -type d | head -n1)
        mv "$unpacked" "$dir"
        rm -rf "$work/dl-$p"
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

cmake_cross() {
    local src=$1 build=$2
    shift 2
    cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVARNOCK_WINDOWS_SDK="$sdk" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$sdk" \
        -DBUILD_SHARED_LIBS=ON \
        "$@" >&2
    nice cmake --build "$build" -j"$jobs" >&2
    cmake --install "$build" >&2
}

built() { [ -f "$work/$1.done" ]; }
done_with() {
    touch "$work/$1.done"
    log "$1 done ($(($(date +%s) - started)) s so far)"
}

# --- the packages ----------------------------------------------------------------
export VARNOCK_WINDOWS_SDK=$sdk

if ! built nlohmann-json3; then
    src=$(fetch nlohmann-json3)
    cmake_cross "$src" "$work/build-json" -DJSON_BuildTests=OFF -DJSON_Install=ON
    done_with nlohmann-json3
fi

if ! built libsodium; then
    src=$(fetch libsodium)
    # Debian's source has no configure script: make it.
    (cd "$src" && { [ -x configure ] || autoreconf -fi >&2; })
    mkdir -p "$work/build-sodium"
    (cd "$work/build-sodium" &&
        "$src/configure" --host=$mingw --prefix="$sdk" --enable-shared --disable-static \
            CC=$mingw-gcc-posix CFLAGS="-O2" >&2 &&
        nice make -j"$jobs" >&2 && make install >&2)
    done_with libsodium
fi

if ! built libwebp; then
    src=$(fetch libwebp)
    cmake_cross "$src" "$work/build-webp" \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
    done_with libwebp
fi

if ! built libzip; then
    src=$(fetch libzip)
    # zlib is Debian's MinGW build (libz-mingw-w64-dev).
    cmake_cross "$src" "$work/build-zip" \
        -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    done_with libzip
fi

if ! built curl; then
    src=$(fetch curl)
    # Debian's last two patches rename the library for its GnuTLS and NSS
    # flavours; the Windows build wants plain libcurl.
    if [ ! -f "$src/.flavours-reverted" ]; then
        for patch in $(grep -E '^(90_gnutls|99_nss)' "$src/debian/patches/series" | sort -r); do
            patch -R -p1 -d "$src" <"$src/debian/patches/$patch" >&2
        done
        touch "$src/.flavours-reverted"
    fi
    # Schannel: Windows' own TLS and certificate store. No CA bundle path is
    # compiled in; the program names one when it is given one.
    cmake_cross "$src" "$work/build-curl" \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
        -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
        -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBPSL=OFF \
        -DCURL_ZLIB=ON
    done_with curl
fi

if ! built qt6-base; then
    src=$(fetch qt6-base)
    # Release, shared, with Qt's bundled third-party code. Schannel, not
    # OpenSSL. No OpenGL at all (INPUT_opengl=no: FEATURE_opengl=OFF alone
    # leaves dynamic OpenGL on and the Windows plugin does not compile), no
    # DirectWrite 3 without Direct2D (else the plugin does not link), no tablet
    # events (the header they need is not in MinGW's), no printing (the program
    # does not print, and Qt PrintSupport does not link without DirectWrite 3).
    cmake_cross "$src" "$work/build-qtbase" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_openssl=OFF -DFEATURE_schannel=ON \
        -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF \
        -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_sqlite=OFF
    done_with qt6-base
fi

echo "${versions% }" >"$sdk/.sources"
touch "$sdk/.complete"
rm -rf "$work"
log "Windows SDK built in $(($(date +%s) - started)) s: $sdk ($(du -sh "$sdk" | cut -f1))"
echo "$sdk"
