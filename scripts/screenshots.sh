#!/usr/bin/env bash
# Saves a PNG of every page of the desktop program into build/screenshots/:
# starts a local varnock-recordd and the catalogue simulator, makes a small
# game library, and runs the desktop program under Xvfb with the screenshot
# tour (varnock-tour, a test driver built with the tests).
# BUILD_DIR overrides the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_DIR:-build}
OUT="$ROOT/$BUILD/screenshots"

# SKIP_BUILD=1 uses the binaries already built.
if [ "${SKIP_BUILD:-0}" != 1 ]; then
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD" -j "${JOBS:-4}" --target varnock-tour varnock-recordd catalogsim
fi
BIN="$ROOT/$BUILD/bin"

WORK=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

. "$ROOT/scripts/demo/servers.sh"

# The record server, seeded so the games page opens.
export VARNOCK_API_KEY=screenshots-api-key-0123456789
start_recordd

# The catalogue simulator with a handful of titles in every state.
cat >"$WORK/titles.json" <<'JSON'
{"titles": [
 {"code": "CUSA01234", "title": "Skyline Drift Racing", "region": "EUR", "key": "k1", "versions": ["01.00", "01.03"], "cover": "webp"},
 {"code": "CUSA02345", "title": "Echoes of the Hollow Crown", "region": "USA", "key": "k2", "versions": ["01.00", "01.02"], "cover": "webp"},
 {"code": "CUSA03456", "title": "Pixel Harbor Tales", "region": "EUR", "key": "k3", "versions": ["01.00", "01.08"], "cover": "webp"},
 {"code": "CUSA04567", "title": "Iron Meridian: Tactics", "region": "JPN", "key": "k4", "versions": ["01.00"], "cover": "webp"},
 {"code": "CUSA05678", "title": "Lanterns Over Kessar", "region": "USA", "key": "k5", "versions": ["01.00", "01.01", "01.05"], "cover": "webp"},
 {"code": "CUSA06789", "title": "Orbit Garden", "region": "EUR", "key": "k6", "versions": ["01.00", "01.02"], "cover": "webp"},
 {"code": "CUSA07890", "title": "Frostline Rescue", "region": "EUR", "key": "k7", "versions": ["01.00", "02.00"], "cover": "webp"},
 {"code": "PPSA01234", "title": "Starfall Couriers", "region": "EUR", "key": "k8", "versions": ["01.000.000", "01.010.000"], "platform": "PS5"},
 {"code": "CUSA08901", "title": "Harbor Lights", "region": "USA", "key": "k9", "versions": ["01.00"], "unavailable": true},
 {"code": "CUSA10001", "title": "星の海の物語 リマスター 完全版 デラックスエディション", "region": "JPN", "key": "k10", "versions": ["01.00", "01.04"], "cover": "webp"},
 {"code": "CUSA10002", "title": "바람의 나라: 잊혀진 왕국의 전설", "region": "KOR", "key": "k11", "versions": ["01.00", "01.01"], "cover": "none"},
 {"code": "CUSA10003", "title": "龙城传说：决战之夜", "region": "CHN", "key": "k12", "versions": ["01.00", "01.06"], "cover": "webp"},
 {"code": "CUSA10004", "title": "افسانه‌های کویر: بازگشت سیمرغ", "region": "ASIA", "key": "k13", "versions": ["01.00", "01.02"], "cover": "none"},
 {"code": "CUSA11111", "title": "Tidewater Keep", "region": "EUR", "key": "k15", "versions": ["01.00", "01.01"], "cover": "webp"},
 {"code": "CUSA10005", "title": "Les Légendes d'Émeraude : Édition Spéciale du Château de Noël, Deluxe Remasterisée", "region": "EUR", "key": "k14", "versions": ["01.00", "01.00"], "cover": "webp"}
]}
JSON
start_catalogsim "$WORK/titles.json" 300

# A small library: packages named as the store names them, in two folders.
lib="$WORK/library"
mkdir -p "$lib/Racing & Action" "$lib/Adventure"
pkg() { : >"$lib/$1/EP9999-$2_00-GAME000000000001-A$3-V0100.pkg"; }
pkg "Racing & Action" CUSA01234 0103
pkg "Racing & Action" CUSA04567 0100
pkg "Racing & Action" CUSA07890 0100
pkg "Adventure" CUSA02345 0100
pkg "Adventure" CUSA03456 0108
pkg "Adventure" CUSA05678 0101
pkg "Adventure" CUSA06789 0102
pkg "Adventure" CUSA99999 0100 # a title the catalogue does not know
pkg "Adventure" PPSA01234 0110
mkdir -p "$lib/World"
pkg World CUSA10001 0104
pkg World CUSA10002 0100
pkg World CUSA10003 0102
pkg World CUSA10004 0102
pkg World CUSA10005 0100
# The longest Game Info: the two-line title with eight files, some of them
# findings, in two folders.
for v in 0101 0102 0103 0104 0105; do pkg World CUSA10005 $v; done
: >"$lib/World/EP9999-CUSA10005_00-GAME000000000001-A0100-V0100 (copy).pkg"
pkg Adventure CUSA10005 0102
: >"$lib/Adventure/Harbor Lights [CUSA08901] [v1.00].pkg" # the catalogue fails for it
: >"$lib/Adventure/notes-CUS.pkg" # no title ID: not recognised
# A title whose only package has a damaged header: its row and card say so.
printf '\177CNT\200\000\000\001' >"$lib/Adventure/[GRP]-Tidewater-Keep-CUSA11111-EUR-v1.01-PS4.pkg"
: >"$lib/Racing & Action/backup (2).pkg"

# A download server for a split package: four full parts and a short last one.
cat >"$WORK/packserver.py" <<'PY'
import http.server, re, sys
SIZES = {0: 4294967296, 1: 4294967296, 2: 4294967296, 3: 4294967296, 4: 1879048192}
class Handler(http.server.BaseHTTPRequestHandler):
    def do_HEAD(self):
        m = re.search(r"_(\d+)\.pkg$", self.path.split("?")[0])
        size = SIZES.get(int(m.group(1))) if m else None
        self.send_response(200 if size else 404)
        self.send_header("Content-Length", str(size or 0))
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$WORK/packserver.py" >"$WORK/packserver.port" &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$WORK/packserver.port" ] && break
    sleep 0.1
done
export VARNOCK_SCREENSHOT_PACK_LINK="http://127.0.0.1:$(cat "$WORK/packserver.port")/Horizon_Shores_Deluxe_Edition_2.pkg?token=8f2c"

rm -rf "$OUT"
export XDG_DATA_HOME="$WORK/xdg" VARNOCK_RUNTIME_DIR="$WORK/run"
mkdir -p "$VARNOCK_RUNTIME_DIR"

# One tour at a display scale: a fresh application folder, so every tour
# starts as a first start does.
tour() {
    local scale=$1 out=$2 screen=$3 language=${4:-en}
    local home="$WORK/home-$scale-$language"
    mkdir -p "$home/data" "$out"
    cat >"$home/data/setting.ini" <<INI
[BooleanValue]
isPath1=1
isPath2=1
isPath3=1
[StringValue]
Path1=$lib/Racing & Action
Category1=Racing
Path2=$lib/Adventure
Category2=Adventure
Path3=$lib/World
Category3=World
language=$language
INI
    if [ -n "${QT_QPA_PLATFORM:-}" ] && [ "$QT_QPA_PLATFORM" = offscreen ]; then
        VARNOCK_HOME="$home" VARNOCK_SCREENSHOT_DIR="$out" QT_SCALE_FACTOR=$scale "$BIN/varnock-tour"
    else
        VARNOCK_HOME="$home" VARNOCK_SCREENSHOT_DIR="$out" QT_SCALE_FACTOR=$scale \
            xvfb-run -a -s "-screen 0 ${screen}x24 -dpi 96" "$BIN/varnock-tour"
    fi
}
# Every page in English and Persian, at 100 % and 150 %, on a small laptop
# screen (1366 × 768), where the window must fit.
SCREEN=${SCREEN:-1366x768}
for language in ${LANGUAGES:-en fa}; do
    for scale in ${SCALES:-1 1.5}; do
        tour "$scale" "$OUT/$language-$(python3 -c "print(round($scale * 100))")" "$SCREEN" "$language"
    done
done
ls -1 "$OUT"/*
