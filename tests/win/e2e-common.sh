# shellcheck shell=bash
# What the end-to-end scripts under Wine share (sourced by them; they run inside wine-run.sh --script,
# which has made the prefix, the display and Wine's services): a work folder, the processes killed at the
# end, failing with the logs, polling, the development service, and the demo user's sign-in.
#   source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
# A script that leaves more behind defines at_exit, which runs after its processes are killed.

started=$(date +%s)
work=$(mktemp -d)
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
server_pid=""
program_pid=""
holder_pid=""
cleanup() {
    local pid
    for pid in "$program_pid" "$server_pid" "$holder_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    if declare -F at_exit >/dev/null; then at_exit; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        echo "--- $log" >&2
        tail -20 "$log" >&2 || true
    done
    exit 1
}

# Polls a condition (a shell command) every 0.2 s for up to $1 seconds.
within() {
    local tries=$(($1 * 5))
    shift
    for _ in $(seq 1 "$tries"); do
        if eval "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.2
    done
    return 1
}
step() { echo "[$(($(date +%s) - started)) s] $*"; }

# The development service on a free loopback port:  start_service DEVSERVER [ARGS...]  sets url. Over
# https, service_ca names the root that curl trusts for it.
service_ca=()
start_service() {
    local devserver=$1
    shift
    "$devserver" --host 127.0.0.1 --port 0 --data "$work/service" --admin-token e2e-admin "$@" \
        >"$work/service.log" 2>&1 &
    server_pid=$!
    within 30 grep -q "'^listening on'" "$work/service.log" || fail "the development service did not start"
    url=$(sed -n 's/^listening on //p' "$work/service.log" | head -1)
}
admin() { curl -sf "${service_ca[@]}" -H "Authorization: Bearer e2e-admin" "$@"; }
# What the service received since the sequence number $1 (default: everything), as JSON.
received() { admin "$url/admin/received?after=${1:-0}"; }

window() { xdotool search --onlyvisible --name '^Orvalen$' | head -1; }
# The demo user signs in through the keyboard on the shown sign-in screen; fails with $1 when the service
# sees no device registration.
sign_in() {
    sleep 2 # the sign-in screen takes the focus once the state is loaded
    xdotool windowfocus --sync "$(window)" || true
    xdotool type --delay 30 "demo@acme.test"
    xdotool key Tab
    xdotool type --delay 30 "orvalen-demo"
    xdotool key Return
    within 30 'received | grep -q "\"kind\":\"register\""' || fail "$1"
}

# Where the update banner's button is, as "X Y" on the screen: the right end of the topmost line drawn in
# the update colour (#FF8A3D) in the window $1.
install_button() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shot.png" 2>/dev/null || return 1
    convert "$work/shot.png" -alpha off -depth 8 "rgb:$work/shot.rgb" || return 1
    python3 - "$work/shot.rgb" "$WIDTH" "$HEIGHT" "$X" "$Y" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
w, h, x0, y0 = (int(v) for v in sys.argv[2:6])
hits = [(i % w, i // w) for i in range(w * h)
        if abs(data[3 * i] - 0xFF) < 40 and abs(data[3 * i + 1] - 0x8A) < 40 and abs(data[3 * i + 2] - 0x3D) < 40]
if len(hits) < 20:
    sys.exit(1)
top = min(y for _, y in hits)
line = [(x, y) for x, y in hits if y < top + 18]
right = max(x for x, _ in line)
near = [y for x, y in line if x > right - 12]
print(x0 + right - 12, y0 + sum(near) // len(near))
EOF
}
# The temporary folder of Wine's user, as a path here (its place differs between Wine versions).
wine_temp() {
    local temp
    temp=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r' | tail -1)
    [ -n "$temp" ] && [ "$temp" != "%TEMP%" ] || fail "Wine names no temporary folder"
    winepath -u "$temp" 2>/dev/null
}
