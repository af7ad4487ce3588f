#!/usr/bin/env bash
# Installs the packages of dist/ (scripts/package.sh) on this machine, uses
# them and purges them again:
# - apt-get install ./dist/varnock_*.deb ./dist/varnock-recordd_*.deb;
# - the installed varnock-check reports its version; the unit passes
#   systemd-analyze verify; the key files are for root and the service only;
# - the installed varnock-recordd runs as its unit's ExecStart line says, as
#   its user (systemctl where systemd runs the machine), is healthy, shows
#   its metrics and reopens its access log on SIGHUP; varnock-check checks a
#   small folder against it and keeps its data in the XDG folders;
# - apt-get purge leaves no file behind.
# Needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)

desktop=$(ls dist/varnock_*.deb)
server=$(ls dist/varnock-recordd_*.deb)
work=$(mktemp -d)
chmod 755 "$work"
server_pid=
use_systemd=false
[ -d /run/systemd/system ] && use_systemd=true

cleanup() {
    if [ -n "$server_pid" ]; then "${SUDO[@]}" kill "$server_pid" 2>/dev/null || true; fi
    if dpkg-query -W -f='${Status}' varnock-recordd 2>/dev/null | grep -q installed \
        || dpkg-query -W -f='${Status}' varnock 2>/dev/null | grep -q installed; then
        "${APT[@]}" purge varnock varnock-recordd >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "installcheck: $*" >&2
    exit 1
}

# Every path outside the package manager's own state, to find what is left.
snapshot() {
    "${SUDO[@]}" find /etc /usr /var /opt -xdev \
        \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache -o -path /var/log \
        -o -path /var/tmp -o -path /var/lib/systemd/deb-systemd-helper-enabled \
        -o -path /var/lib/systemd/deb-systemd-helper-masked \) -prune -o -print | sort
}
snapshot >"$work/before"

echo "== install =="
"${APT[@]}" install --no-install-recommends "./$desktop" "./$server"
dpkg -L varnock varnock-recordd | sort -u >"$work/files"

echo "== installed programs =="
version=$(varnock-check --version)
echo "$version"
[[ $version == *"$(dpkg-query -W -f='${Version}' varnock)"* ]] || fail "varnock-check --version: $version"
systemd-analyze verify /lib/systemd/system/varnock-recordd.service
for key in /etc/varnock/api.key /etc/varnock/admin.key; do
    mode=$(stat -c '%a %U %G' "$key")
    [ "$mode" = "640 root varnock-recordd" ] || fail "$key is $mode"
done
if command -v logrotate >/dev/null; then
    "${SUDO[@]}" logrotate --debug /etc/logrotate.d/varnock-recordd 2>&1 | grep -q "rotating pattern" \
        || fail "logrotate does not read its snippet"
fi

echo "== the service =="
unit=/lib/systemd/system/varnock-recordd.service
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if $use_systemd; then
    "${SUDO[@]}" mkdir -p /run/systemd/system/varnock-recordd.service.d
    printf '[Service]\nExecStart=\nExecStart=%s --listen 127.0.0.1:%s\n' \
        "$(sed -n 's/^ExecStart=//p' "$unit")" "$port" |
        "${SUDO[@]}" tee /run/systemd/system/varnock-recordd.service.d/port.conf >/dev/null
    "${SUDO[@]}" systemctl daemon-reload
    "${SUDO[@]}" systemctl restart varnock-recordd.service
else
    # What systemd would do: the unit's folders for its user, then ExecStart
    # as that user (setpriv execs it: $! is the server, or sudo, which passes
    # signals on); --listen overrides the configuration's port.
    read -r -a exec_start <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
    user=$(sed -n 's/^User=//p' "$unit")
    for dir in "/var/lib/$(sed -n 's/^StateDirectory=//p' "$unit")" \
        "/var/log/$(sed -n 's/^LogsDirectory=//p' "$unit")"; do
        "${SUDO[@]}" install -d -o "$user" -g "$user" -m 0750 "$dir"
    done
    "${SUDO[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- \
        "${exec_start[@]}" --listen "127.0.0.1:$port" >"$work/server.out" 2>"$work/server.err" &
    server_pid=$!
fi
for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break
    sleep 0.2
done
curl -sf "http://127.0.0.1:$port/healthz" >/dev/null \
    || fail "varnock-recordd is not healthy: $(cat "$work/server.err" 2>/dev/null)"
# A local address reads the metrics without a key; the health checks are counted.
curl -sf "http://127.0.0.1:$port/metrics" | grep -q '^varnock_recordd_' \
    || fail "no metrics on /metrics"

# A title the server knows, through the administration command on the
# service's own configuration and database.
printf 'code,name,version,region,platform,key,orbispatches\nCUSA00001,Packaged Test Game,01.05,EUR,PS4,k1,true\n' \
    >"$work/games.csv"
chmod 644 "$work/games.csv"
"${SUDO[@]}" setpriv --reuid=varnock-recordd --regid=varnock-recordd --init-groups -- \
    varnock-recordd import-games "$work/games.csv"

echo "== varnock-check against it =="
mkdir -p "$work/home" "$work/games"
touch "$work/games/EP9999-CUSA00001_00-GAME000000000001-A0100-V0100.pkg"
# The catalogues are never asked: the title is fresh in the shared cache.
json=$(env -u VARNOCK_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
    -u VARNOCK_API_KEY HOME="$work/home" \
    VARNOCK_RECORD_SERVER="http://127.0.0.1:$port" \
    VARNOCK_PS4_CATALOGUE=http://127.0.0.1:9 VARNOCK_PS5_CATALOGUE=http://127.0.0.1:9 \
    varnock-check --json --no-progress "$work/games")
echo "$json"
python3 - "$json" <<'EOF'
import json, sys
rows = json.loads(sys.argv[1])
assert len(rows) == 1, rows
row = rows[0]
assert row["code"] == "CUSA00001" and row["lastPatch"] == "01.05" and row["state"] == 1, row
EOF
[ -d "$work/home/.cache/varnock" ] || fail "no ~/.cache/varnock: $(find "$work/home")"
[ ! -e /usr/bin/data ] || fail "the installed program wrote below /usr/bin"
log=/var/log/varnock-recordd/access.log
"${SUDO[@]}" test -s "$log" || fail "no access log"

# What logrotate does (its postrotate asks systemd for the signal).
"${SUDO[@]}" mv "$log" "$log.1"
if $use_systemd; then
    "${SUDO[@]}" systemctl reload varnock-recordd.service
else
    "${SUDO[@]}" kill -HUP "$server_pid"
fi
for _ in $(seq 50); do
    curl -sf "http://127.0.0.1:$port/healthz" >/dev/null
    "${SUDO[@]}" test -s "$log" && break
    sleep 0.2
done
"${SUDO[@]}" test -s "$log" || fail "SIGHUP did not reopen the access log"

echo "== purge =="
if $use_systemd; then
    "${SUDO[@]}" rm -rf /run/systemd/system/varnock-recordd.service.d
else
    "${SUDO[@]}" kill "$server_pid"
    wait "$server_pid" || true
    server_pid=
fi
"${APT[@]}" purge varnock varnock-recordd
snapshot >"$work/after"

# Left behind: a file of the packages, a folder named after them, what the
# service made, or a new path no package owns.
left=()
while read -r path; do
    if [ -e "$path" ] && { [ ! -d "$path" ] || [[ $path == *varnock* ]]; }; then left+=("$path"); fi
done <"$work/files"
for path in /etc/varnock /var/lib/varnock-recordd /var/log/varnock-recordd; do
    [ -e "$path" ] && left+=("$path")
done
while read -r path; do
    dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
done < <(comm -13 "$work/before" "$work/after")
if [ ${#left[@]} -gt 0 ]; then
    printf '  %s\n' "${left[@]}" >&2
    fail "purge left files behind"
fi
getent passwd varnock-recordd >/dev/null && fail "purge left the varnock-recordd user"
echo "installcheck: installed, used and purged cleanly"
