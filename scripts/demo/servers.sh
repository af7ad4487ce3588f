# Local stand-ins for the outside world, for scripts/run.sh --demo and
# scripts/screenshots.sh (sourced; BIN and WORK set, a `pids` array the caller
# kills on exit). Everything listens on 127.0.0.1 only.

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# A seeded varnock-recordd on a free port; exports VARNOCK_RECORD_SERVER and
# VARNOCK_API_KEY for the programs started afterwards.
start_recordd() {
    local port
    port=$(free_port)
    export VARNOCK_API_KEY=${VARNOCK_API_KEY:-local-demo-api-key-0123456789}
    mkdir -p "$WORK/recordd"
    VARNOCK_HOME="$WORK/recordd" "$BIN/varnock-recordd" serve --listen "127.0.0.1:$port" --seed \
        --access-log off 2>"$WORK/recordd.log" &
    local pid=$!
    pids+=("$pid")
    export VARNOCK_RECORD_SERVER="http://127.0.0.1:$port"
    for _ in $(seq 1 100); do
        curl -s -o /dev/null --max-time 1 "$VARNOCK_RECORD_SERVER/api/v1/utils/today" && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            cat "$WORK/recordd.log" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "varnock-recordd did not answer" >&2
    return 1
}

# The catalogue simulator serving TITLES_JSON with LATENCY_MS per answer;
# exports the VARNOCK_*_CATALOGUE, image host and fallback site addresses.
start_catalogsim() {
    local titles=$1 latency=${2:-300}
    "$BIN/catalogsim" --cover-size 256 --latency "$latency" "$titles" >"$WORK/catalogsim.env" \
        2>"$WORK/catalogsim.log" &
    pids+=($!)
    for _ in $(seq 1 100); do
        grep -q VARNOCK_FALLBACK_SITE "$WORK/catalogsim.env" 2>/dev/null && break
        sleep 0.1
    done
    local line
    while IFS= read -r line; do
        case "$line" in VARNOCK_*=*) export "${line?}" ;; esac
    done <"$WORK/catalogsim.env"
    [ -n "${VARNOCK_PS4_CATALOGUE:-}" ] || { cat "$WORK/catalogsim.log" >&2; return 1; }
}
