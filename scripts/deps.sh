#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need,
# and the packages named as arguments (scripts/package.sh adds its tools).
# Runs apt as root, or through sudo.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools qt6-tools-dev libqt6svg6 libgl-dev
    libqt6sql6-sqlite libqt6sql6-psql qt6-image-formats-plugins qt6-qpa-plugins
    libcurl4-openssl-dev nlohmann-json3-dev libwebp-dev libcpp-httplib-dev libssl-dev
    libzip-dev libsodium-dev libsqlite3-dev libpq-dev libboost-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    postgresql postgresql-client
    fonts-noto-core fonts-noto-cjk fonts-dejavu-core libfontconfig-dev
    xvfb xauth wrk procps curl openssl bc
    g++-mingw-w64-x86-64-posix wine wine64
    libz-mingw-w64-dev nsis osslsigncode librsvg2-bin dpkg-dev autoconf automake libtool xz-utils
    clang-14 libclang-rt-14-dev clang-format clang-tidy python3
    "$@"
)

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "deps: all packages present"
    exit 0
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
