#!/usr/bin/env bash
# Builds the Debian packages into dist/: varnock (the desktop program and
# varnock-check) and varnock-recordd (the record server as a systemd service).
#
# Only the three shipped programs are built, once, as a Release build with
# Debian's hardening flags (BUILD_DIR, default build-package/); CPack makes
# the packages, their dependencies come from dpkg-shlibdeps. Then lintian
# (errors fail), appstreamcli and desktop-file-validate check them.
# Installs what it needs on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-package}
JOBS=${JOBS:-$(nproc)}

bash scripts/deps.sh dpkg-dev lintian librsvg2-bin appstream desktop-file-utils systemd

# Debian's flags: hardening (stack protector, fortify, relro, bindnow, PIE)
# without -g: the packages ship stripped programs, and debug information is
# a third of the compile time.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$BUILD_DIR" -G Ninja "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_INSTALL_PREFIX=/usr -DVARNOCK_PACKAGE=ON -DVARNOCK_PCH=ON \
    -DVARNOCK_BUILD_TESTS=OFF -DVARNOCK_BUILD_BENCH=OFF
# Without tests and benchmarks "all" is the three programs and the packages'
# generated files (icons, man pages, changelogs).
cmake --build "$BUILD_DIR" -j "$JOBS"
rm -rf "$BUILD_DIR/cpack"
(cd "$BUILD_DIR" && cpack -G DEB)

mkdir -p dist
rm -f dist/varnock_*.deb dist/varnock-recordd_*.deb
cp "$BUILD_DIR"/cpack/varnock_*.deb "$BUILD_DIR"/cpack/varnock-recordd_*.deb dist/

# The shipped desktop entry and metainfo, as they are in the package.
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
dpkg-deb -x dist/varnock_*.deb "$check"
desktop-file-validate "$check"/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$check"/usr/share/metainfo/*.metainfo.xml

# lintian fails on errors; it lists the warnings and notes too.
lintian --fail-on error --info dist/varnock_*.deb dist/varnock-recordd_*.deb

for deb in dist/varnock_*.deb dist/varnock-recordd_*.deb; do
    echo "$deb: $(du -k "$deb" | cut -f1) KiB"
done
