#!/usr/bin/env bash
# Load benchmark of varnock-recordd: 100,000 CGame records, 64 connections on
# loopback asking the "code equals" query, and in the same run the key-less
# utils/today; the query again while 1,000 slow connections trickle one byte a
# second; and the rate of committed writes (start reports; SQLite syncs every
# commit). Prints rates, the ratio, p99 latency and errors, on SQLite and (when
# reachable) PostgreSQL.
#
#   bench/server/run.sh [BIN_DIR]        (default: build/bin)
# Environment: BENCH_SECONDS (10), BENCH_CONNECTIONS (64), BENCH_THREADS (4),
#   VARNOCK_TEST_PG (a PostgreSQL URL; else scripts/pg.sh starts one).
# wrk with fewer than 4 threads is itself the limit for utils/today on 8
# processors, which would flatter the ratio.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BIN=${1:-$ROOT/build/bin}/varnock-recordd
SECONDS_=${BENCH_SECONDS:-10}
SLOW=${BENCH_SLOW_CONNECTIONS:-1000}
CONNS=${BENCH_CONNECTIONS:-64}
THREADS=${BENCH_THREADS:-4}
[ -x "$BIN" ] || { echo "run.sh: $BIN not found; build varnock-recordd first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "run.sh: wrk is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

export VARNOCK_API_KEY=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')

echo "generating 100000 titles..."
awk 'BEGIN {
    print "code,name,version,region,key,platform,icon,dateUpdate,orbispatches"
    for (i = 0; i < 100000; i++)
        printf "CUSA%05d,Game %d,01.%02d,EU,key%d,%s,https://img.example/%d.png,2024-08-31 10:35:09,true\n",
               i, i, i % 100, i, (i % 5 ? "PS4" : "PS5"), i
}' > "$WORK/games.csv"

# wrk's summary: requests/s, p99 in ms, non-2xx count, socket errors.
wrk_run() {
    local out
    out=$(wrk -t"$THREADS" -c"$CONNS" -d"${SECONDS_}s" --latency "$@")
    echo "$out" > "$WORK/last.txt"
    local rate p99 non2xx sockerr
    rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v*=1000}; printf "%.2f", v}' <<<"$out")
    non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out"); non2xx=${non2xx:-0}
    sockerr=$(awk -F'[ ,]+' '/Socket errors/ {print $4+$6+$8+$10}' <<<"$out"); sockerr=${sockerr:-0}
    echo "$rate $p99 $non2xx $sockerr"
}

# Holds $2 connections to port $1 for $3 seconds, each sending one byte of a
# request a second; a connection the server closes is opened again.
slow_clients() {
    local port=$1 n=$2 until=$((SECONDS + $3)) req="GET /api/v1/CGame HTTP/1.1" k=0 fd i
    trap '' PIPE
    ulimit -n $((n + 256)) 2>/dev/null || true
    local fds=()
    for ((i = 0; i < n; i++)); do
        exec {fd}<>"/dev/tcp/127.0.0.1/$port" && fds+=("$fd")
    done
    while ((SECONDS < until)); do
        for i in "${!fds[@]}"; do
            if ! printf '%s' "${req:k % ${#req}:1}" >&"${fds[i]}" 2>/dev/null; then
                fd=${fds[i]}
                exec {fd}>&-
                exec {fd}<>"/dev/tcp/127.0.0.1/$port" 2>/dev/null && fds[i]=$fd
            fi
        done
        k=$((k + 1))
        sleep 1
    done
}

bench_db() {
    local label=$1; shift
    local data="$WORK/$label"
    mkdir -p "$data"
    echo
    echo "== $label"
    local t0=$(date +%s.%N)
    "$BIN" import-games "$WORK/games.csv" --data "$data" "$@"
    echo "import: $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}') s"

    # A fresh bulk load wakes PostgreSQL's autovacuum; let it not run during the measurement.
    if [ -n "${SCHEMA:-}" ]; then
        psql "$PG_URL" -qc "VACUUM ANALYZE \"$SCHEMA\".cgame" >/dev/null
    fi

    # All the load comes from one address here: let it open the slow connections.
    "$BIN" serve --listen 127.0.0.1:0 --data "$data" --connections-per-address $((SLOW + 256)) \
        "$@" > "$data/stdout" 2> "$data/stderr" &
    SERVER_PID=$!
    local port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$data/stdout")
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "server did not start:"; cat "$data/stderr"; exit 1; }
    local url=http://127.0.0.1:$port

    # The query must really find its title, or the rate means nothing.
    curl -gsf -H "x-api-key: $VARNOCK_API_KEY" \
        "$url/api/v1/CGame?where[0][attribute]=code&where[0][type]=equals&where[0][value]=CUSA04242" \
        | grep -q '"total":1' || { echo "the code query finds nothing"; exit 1; }

    # Other work on the machine moves these figures; say how busy it was.
    echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    read -r today_rate today_p99 today_bad today_sock < <(wrk_run "$url/api/v1/utils/today")
    read -r query_rate query_p99 query_bad query_sock < <(wrk_run -s "$ROOT/bench/server/code-query.lua" "$url")

    slow_clients "$port" "$SLOW" $((SECONDS_ + 5)) &
    local slow_pid=$!
    sleep 3
    local held
    held=$(ss -Htn state established "( dport = :$port )" 2>/dev/null | wc -l)
    read -r slow_rate slow_p99 slow_bad slow_sock < <(wrk_run -s "$ROOT/bench/server/code-query.lua" "$url")
    kill "$slow_pid" 2>/dev/null; wait "$slow_pid" 2>/dev/null || true

    read -r write_rate write_p99 write_bad write_sock < <(CONNS=16 wrk_run -s "$ROOT/bench/server/report-write.lua" "$url")

    kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=

    printf "%-22s %12s %10s %8s\n" "" "requests/s" "p99 ms" "errors"
    printf "%-22s %12s %10s %8s\n" "utils/today" "$today_rate" "$today_p99" "$((today_bad + today_sock))"
    printf "%-22s %12s %10s %8s\n" "CGame code equals" "$query_rate" "$query_p99" "$((query_bad + query_sock))"
    printf "%-22s %12s %10s %8s   (%s slow connections open when it started)\n" "  beside slow clients" "$slow_rate" "$slow_p99" "$((slow_bad + slow_sock))" "$held"
    printf "%-22s %12s %10s %8s   (16 connections, each answered after its commit)\n" "report writes" "$write_rate" "$write_p99" "$((write_bad + write_sock))"
    awk -v q="$query_rate" -v t="$today_rate" -v p="$query_p99" -v e="$((today_bad + today_sock + query_bad + query_sock))" 'BEGIN {
        r = q / t
        printf "ratio query/today: %.2f (target >= 0.50: %s); query p99 %.2f ms (target < 20: %s); errors %d (target 0: %s)\n",
               r, (r >= 0.5 ? "met" : "MISSED"), p, (p < 20 ? "met" : "MISSED"), e, (e == 0 ? "met" : "MISSED")
    }'
    awk -v p="$slow_p99" -v e="$((slow_bad + slow_sock))" 'BEGIN {
        printf "beside slow clients: query p99 %.2f ms (target < 50: %s); errors %d\n", p, (p < 50 ? "met" : "MISSED"), e
    }'
}

bench_db sqlite

PG_URL=${VARNOCK_TEST_PG:-}
if [ -z "$PG_URL" ]; then
    PG_URL=$(bash "$ROOT/scripts/pg.sh" start 2>/dev/null || true)
fi
if [ -n "$PG_URL" ]; then
    SCHEMA=bench_$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')
    bench_db postgresql --db "$PG_URL" --db-schema "$SCHEMA"
    psql "$PG_URL" -qc "DROP SCHEMA IF EXISTS $SCHEMA CASCADE" >/dev/null 2>&1 || true
else
    echo; echo "== postgresql: skipped (no server; set VARNOCK_TEST_PG)"
fi
