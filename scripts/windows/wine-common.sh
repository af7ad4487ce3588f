# Shared by scripts/windows/smoke.sh and bench/windows/bench_wine_check.sh
# (sourced): a throw-away Wine prefix set to Windows 10 on a private Xvfb
# display, the Linux servers the checker talks to, and the comparison of the
# checker's rows. Expects $work (a private folder) and $bin (the Linux build's
# bin folder), and a cleanup trap that calls wine_cleanup.

wine_pids=()

wine_cleanup() {
    local p
    for p in "${wine_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -z "${WINEPREFIX:-}" ] || timeout 20 wineserver -k 2>/dev/null || true
    for p in "${wine_pids[@]}"; do wait "$p" 2>/dev/null || true; done
}

# wine_prefix: creates the prefix (Windows 10, no Mono/Gecko, UTF-8 names)
# and starts Xvfb on a free display.
wine_prefix() {
    export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
    # No debugger: a crash ends the program at once.
    export WINEDLLOVERRIDES="mscoree,mshtml=d;winemenubuilder.exe=d;winedbg.exe=d"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset WAYLAND_DISPLAY
    local n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${WINE_SCREEN:-1600x1000}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    wine_pids+=($!)
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    # Output to files: Wine's services keep inherited pipes open.
    wine wineboot --init >"$work/wineboot.log" 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >>"$work/wineboot.log" 2>&1
    # Windows has Directory\shell in its classes; a new Wine prefix does not.
    wine reg add 'HKLM\Software\Classes\Directory\shell' /f >>"$work/wineboot.log" 2>&1
    wineserver -w
}

# winpath PATH: the Windows name of a Linux path (Z:\...).
winpath() { winepath -w "$1" 2>/dev/null; }

# wine_dpi PERCENT: the display scale of programs started from now on.
wine_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $(($1 * 96 / 100)) /f \
        >>"$work/wineboot.log" 2>&1
}

# start_recordd: a fresh Linux record server; sets VARNOCK_RECORD_SERVER.
start_recordd() {
    local home=$work/recordd-$RANDOM
    mkdir -p "$home"
    export VARNOCK_API_KEY=${VARNOCK_API_KEY:-wine-smoke-api-key-0123456789}
    local port
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    VARNOCK_HOME=$home "$bin/varnock-recordd" serve --listen "127.0.0.1:$port" --access-log off \
        >"$home.log" 2>&1 &
    wine_pids+=($!)
    export VARNOCK_RECORD_SERVER="http://127.0.0.1:$port"
    local i
    for i in $(seq 1 100); do
        curl -s -o /dev/null --max-time 1 "$VARNOCK_RECORD_SERVER/api/v1/utils/today" && return 0
        sleep 0.1
    done
    echo "the record server did not start:" >&2
    cat "$home.log" >&2
    return 1
}

# start_catalogue NAME [catalogsim options]: a catalogue simulator whose
# environment (VARNOCK_PS4_CATALOGUE=..., VARNOCK_CA_BUNDLE=... with --tls)
# lands in $work/NAME.env.
start_catalogue() {
    local name=$1
    shift
    mkdir -p "$work/$name"
    "$bin/catalogsim" --ca-folder "$work/$name" "$@" >"$work/$name.env" 2>"$work/$name.log" &
    wine_pids+=($!)
    local i
    for i in $(seq 1 100); do
        grep -q VARNOCK_FALLBACK_SITE "$work/$name.env" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "the catalogue simulator $name did not start:" >&2
    cat "$work/$name.log" >&2
    return 1
}

# catalogue_env NAME: the simulator's variables as KEY=VALUE words for env.
catalogue_env() { grep '^VARNOCK_' "$work/$1.env" | grep -v '^VARNOCK_CA_BUNDLE='; }

# check_linux OUT CA LIBRARY [options]: the Linux checker's --json rows of
# LIBRARY into OUT, with a fresh application folder; CA names the trusted
# authority ("" for none).
check_linux() {
    local out=$1 ca=$2 lib=$3
    shift 3
    local home=$out.home
    rm -rf "$home"
    mkdir -p "$home"
    env VARNOCK_HOME="$home" ${ca:+VARNOCK_CA_BUNDLE="$ca"} \
        "$bin/varnock-check" --json --no-progress --max-age 0 "$@" "$lib" >"$out" 2>"$out.err"
}

# check_wine OUT CA LIBRARY EXE [options]: the same with varnock-check.exe under Wine.
check_wine() {
    local out=$1 ca=$2 lib=$3 exe=$4
    shift 4
    local home=$out.home
    rm -rf "$home"
    mkdir -p "$home"
    env VARNOCK_HOME="$(winpath "$home")" ${ca:+VARNOCK_CA_BUNDLE="$(winpath "$ca")"} \
        wine "$exe" --json --no-progress --max-age 0 "$@" "$(winpath "$lib")" >"$out" 2>"$out.err"
}

# same_rows LINUX_JSON WINE_JSON LINUX_LIB WINE_LIB: the two checkers' rows
# match, paths taken relative to their library; prints the row count and the
# states seen.
same_rows() {
    python3 - "$@" <<'PY'
import json, sys
def rows(path, root):
    root = root.replace("\\", "/").rstrip("/")
    def rel(p):
        p = p.replace("\\", "/")
        return p[len(root):] if p.lower().startswith(root.lower()) else p
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    for row in data:
        row["path"] = rel(row.get("path", ""))
        for file in row.get("files", []):
            file["path"] = rel(file.get("path", ""))
    return sorted(data, key=lambda r: (r["path"], r["code"]))
a = rows(sys.argv[1], sys.argv[3])
b = rows(sys.argv[2], sys.argv[4])
states = sorted({r["stateText"] for r in a})
print(f"{len(a)} rows, states {', '.join(states)}")
if a != b:
    for x, y in zip(a, b):
        if x != y:
            print("linux:", json.dumps(x, ensure_ascii=False))
            print("wine: ", json.dumps(y, ensure_ascii=False))
            break
    if len(a) != len(b):
        print(f"linux has {len(a)} rows, wine {len(b)}")
    sys.exit(1)
PY
}

# rows_with STATE_TEXT JSON: how many rows have that state.
rows_with() {
    python3 -c 'import json,sys; print(sum(r["stateText"] == sys.argv[1] for r in json.load(open(sys.argv[2], encoding="utf-8"))))' "$1" "$2"
}

# screenshot FILE [WINDOW]: a PNG of the screen, or of one X window.
screenshot() {
    local target=(-root)
    [ -z "${2:-}" ] || target=(-id "$2")
    xwd -silent "${target[@]}" | xwdtopnm 2>/dev/null | pnmtopng >"$1"
}

# wait_window NAME [SECONDS]: the id of the first visible window whose title
# matches NAME, once there is one.
wait_window() {
    local i
    for i in $(seq 1 $((${2:-60} * 5))); do
        local id
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}
