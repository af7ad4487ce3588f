#!/usr/bin/env bash
# Builds Varnock and starts the desktop program. When no record server answers
# on the RecordServer address, a local varnock-recordd is started there on its
# SQLite default (seeded, so the games page opens) and stopped again when the
# program ends. Arguments are passed to varnock (e.g. a folder to check).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target varnock varnock-check varnock-recordd

BIN=build/bin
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
