#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server on 127.0.0.1 for the tests and prints
# the connection URL.  Usage: scripts/pg.sh start|stop [DIR]
set -euo pipefail

DIR=${2:-${VARNOCK_PG_DIR:-/tmp/varnock-pg}}
PORT=${VARNOCK_PG_PORT:-55432}
BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$BIN/initdb" ] || { echo "pg.sh: PostgreSQL server binaries not found" >&2; exit 1; }

# The server refuses to run as root; use the postgres account then.
if [ "$(id -u)" -eq 0 ]; then RUN=(runuser -u postgres --); OWNER=postgres; else RUN=(); OWNER=$(id -un); fi

case "${1:-start}" in
start)
    if [ ! -f "$DIR/PG_VERSION" ]; then
        mkdir -p "$DIR"
        [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$DIR"
        "${RUN[@]}" "$BIN/initdb" -D "$DIR" -U "$OWNER" -A trust --no-sync >/dev/null
    fi
    if ! "${RUN[@]}" "$BIN/pg_ctl" -D "$DIR" status >/dev/null 2>&1; then
        "${RUN[@]}" "$BIN/pg_ctl" -D "$DIR" -l "$DIR/server.log" -w \
            -o "-c listen_addresses=127.0.0.1 -p $PORT -k $DIR -c fsync=off -c max_connections=200" start >/dev/null
    fi
    "${RUN[@]}" psql -h 127.0.0.1 -p "$PORT" -U "$OWNER" -d postgres -tAc \
        "SELECT 1 FROM pg_database WHERE datname='varnock_test'" | grep -q 1 \
        || "${RUN[@]}" psql -h 127.0.0.1 -p "$PORT" -U "$OWNER" -d postgres -qc "CREATE DATABASE varnock_test" >/dev/null
    echo "postgresql://$OWNER@127.0.0.1:$PORT/varnock_test"
    ;;
stop)
    "${RUN[@]}" "$BIN/pg_ctl" -D "$DIR" -m fast stop >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 start|stop [DIR]" >&2; exit 2 ;;
esac
