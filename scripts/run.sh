#!/usr/bin/env bash
# Builds Varnock and starts the desktop program. When no record server answers
# on the RecordServer address, a local varnock-recordd is started there on its
# SQLite default (seeded, so the games page opens) and stopped again when the
# program ends. Arguments are passed to varnock (e.g. a folder to check).
#
# --demo: offline, on loopback only. Makes a sample library of real-format
# packages (every state and finding, a PS5 title, a split set; sparse files),
# starts the catalogue simulator and a seeded varnock-recordd on free ports,
# and opens the window on the library with an application folder of its own
# (your settings are not touched). Everything goes when the window closes;
# DEMO_DIR=folder keeps the library and the settings there instead.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

demo=0
if [ "${1:-}" = --demo ]; then
    demo=1
    shift
fi

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(varnock varnock-check varnock-recordd)
[ "$demo" = 1 ] && targets+=(catalogsim demolibrary)
cmake --build build -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

BIN=$ROOT/build/bin

if [ "$demo" = 1 ]; then
    if [ -n "${DEMO_DIR:-}" ]; then
        WORK=$(mkdir -p "$DEMO_DIR" && cd "$DEMO_DIR" && pwd)
        keep=1
    else
        WORK=$(mktemp -d)
        keep=0
    fi
    pids=()
    cleanup() {
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
        wait 2>/dev/null || true
        [ "$keep" = 1 ] || rm -rf "$WORK"
    }
    trap cleanup EXIT
    . scripts/demo/servers.sh
    start_recordd
    start_catalogsim "$ROOT/scripts/demo/titles.json" 150
    library="$WORK/library"
    "$BIN/demolibrary" "$library" >/dev/null
    home="$WORK/home"
    mkdir -p "$home/data"
    if [ ! -f "$home/data/setting.ini" ]; then
        {
            echo "[BooleanValue]"
            for i in 1 2 3 4 5; do echo "isPath$i=1"; done
            echo "[StringValue]"
            i=1
            for folder in Racing Adventure World Split PS5; do
                echo "Path$i=$library/$folder"
                echo "Category$i=$folder"
                i=$((i + 1))
            done
        } >"$home/data/setting.ini"
    fi
    echo "run: demo library in $library; catalogue simulator and record server on 127.0.0.1"
    # Its own single-instance place and desktop folder: a Varnock already
    # running for you is neither asked nor changed.
    mkdir -p "$WORK/run" "$WORK/xdg"
    VARNOCK_HOME="$home" VARNOCK_RUNTIME_DIR="$WORK/run" XDG_DATA_HOME="$WORK/xdg" \
        "$BIN/varnock" "$@"
    exit $?
fi
server=${VARNOCK_RECORD_SERVER:-$(sed -n 's/^RecordServer=//p' "$BIN/endpoints.ini" | tr -d '\r' | head -n 1)}
server=${server%/}

answers() {
    # utils/today is the one request the server answers without the API key.
    curl -s -o /dev/null --max-time 2 "$server/api/v1/utils/today"
}

recordd_pid=""
stop_recordd() {
    if [ -n "$recordd_pid" ]; then
        kill "$recordd_pid" 2>/dev/null || true
        wait "$recordd_pid" 2>/dev/null || true
    fi
}
trap stop_recordd EXIT

if answers; then
    echo "run: using the record server at $server"
else
    hostport=${server#*://}
    hostport=${hostport%%/*}
    case "$hostport" in
    127.0.0.1:* | localhost:*) ;;
    *)
        echo "run: the record server $server does not answer; starting the program anyway" >&2
        exec "$BIN/varnock" "$@"
        ;;
    esac
    echo "run: starting a local varnock-recordd on $hostport"
    "$BIN/varnock-recordd" serve --listen "$hostport" --seed &
    recordd_pid=$!
    for _ in $(seq 1 50); do
        answers && break
        if ! kill -0 "$recordd_pid" 2>/dev/null; then
            echo "run: varnock-recordd did not start" >&2
            recordd_pid=""
            break
        fi
        sleep 0.1
    done
fi

"$BIN/varnock" "$@"
