#!/usr/bin/env bash
# The real Orvalen.exe under Wine against the development service, driven with injected keys.
# Runs inside wine-run.sh --script (display, prefix and Wine services ready):
#   program-e2e.sh DEPLOY_DIR DEVSERVER [PICTURE.png]
# With PICTURE, a picture of the window is taken once the home screen shows.
set -euo pipefail

deploy=$1
devserver=$2
picture=${3:-}

source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"

# The share (0 to 1) of the window's area that the screen shows in the window's background colour: what
# a person sees, through the compositor, not what the window holds.
shown_share() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shot.png" 2>/dev/null || { echo 0; return; }
    convert "$work/shot.png" -alpha off -fuzz 4% -fill white -opaque '#10162F' -fill black +opaque white \
        -colorspace gray -format '%[fx:mean]' info:
}
shown() { python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.3 else 1)' "$(shown_share "$1")"; }

start_service "$devserver"
export ORVALEN_SERVICE_URL=$url ORVALEN_WEBSITE_URL=$url

# The data stays on this computer (LocalAppData); the roaming folder only ever sees a lock file here.
appdata="$user_dir/AppData/Local/Orvalen/Orvalen"
roaming="$user_dir/AppData/Roaming/Orvalen/Orvalen"
rm -rf "$appdata" "$roaming"
# A lock file from another computer sharing the roaming profile (an earlier version kept its lock there)
# must not keep the program from starting.
mkdir -p "$roaming"
printf '4242\nOrvalen.exe\nother-computer\n' >"$roaming/instance.lock"

# 1. The window appears, signed out, and is seen on the screen.
launched=$(date +%s.%N)
# Wine keeps no restart registration, but names each call on its "process" channel.
WINEDEBUG=-all,fixme+process wine "$deploy/Orvalen.exe" >"$work/program.log" 2>&1 &
program_pid=$!
within 60 '[ -n "$(window)" ]' || fail "no Orvalen window appeared"
win=$(window)
echo "window $win: $(xwininfo -id "$win" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
within 30 'shown "$(window)"' || fail "the signed-out window is not seen on the screen (share $(shown_share "$win"))"
# Closed by an installer or the Restart Manager, the program asks to come back minimised (not after a
# reboot: RESTART_NO_REBOOT, 8).
grep -qF 'RegisterApplicationRestart (L"--minimized",8)' "$work/program.log" ||
    fail "the program did not register for restart with --minimized"
echo "signed-out window seen after $(python3 -c "import sys; print(round(float(sys.argv[2]) - float(sys.argv[1]), 2))" "$launched" "$(date +%s.%N)") s"

# 2. Sign in with the demo account through the keyboard.
sign_in "the service saw no device registration"
received | python3 -c '
import json, re, sys
items = json.load(sys.stdin)
register = [i for i in items if i["kind"] == "register"][0]
os_text = register["body"]["os"]
print("registered as", json.dumps(register["body"]))
assert re.fullmatch(r"Windows( 1[01] \(build \d+\))?", os_text), os_text
assert register["body"]["version"] == "1.0.3"
' || fail "the registration does not carry the Windows name"

# 3. Ctrl+Alt+S starts the timer.
sleep 2
xdotool windowfocus --sync "$win" || true
xdotool key ctrl+alt+s
within 30 'received | grep -q "/v1/time/timer/start"' || fail "the service saw no timer start"
echo "timer started through Ctrl+Alt+S"

if [ -n "$picture" ]; then
    sleep 2
    /usr/bin/import -window "$win" "$picture" || fail "no picture of the window"
    echo "picture: $picture"
fi

# 4. The state file and the protected token.
within 20 '[ -f "$appdata/tracker.json" ]' || fail "no state file in $appdata"
device_id=$(received | python3 -c '
import json, sys
print([i for i in json.load(sys.stdin) if i["kind"] == "heartbeat"][0]["device_id"])')
within 20 'grep -q "\"device_id\": *\"$device_id\"" "$appdata/tracker.json"' ||
    fail "the state file lacks the device id $device_id"
[ -s "$appdata/session.bin" ] || fail "no session.bin"
# The token is 43 characters of the URL-safe base64 alphabet; a protected file holds no such run, in
# UTF-8 or UTF-16.
python3 - "$appdata/session.bin" <<'EOF' || fail "session.bin holds the token in clear"
import re, sys
data = open(sys.argv[1], "rb").read()
assert not re.search(rb"[A-Za-z0-9_-]{20}", data)
assert not re.search(rb"(?:[A-Za-z0-9_-]\x00){20}", data)
EOF
echo "state file holds device $device_id; session.bin is protected"

# 5. Closing the window hides it; the program keeps running.
xdotool windowfocus --sync "$win" || true
xdotool key alt+F4
within 10 '[ -z "$(window)" ]' || fail "the window did not go away on close"
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "the program ended when its window was closed"
echo "window closed, program still running"

# 6. A second start hands over to the first and exits 0.
status=0
timeout 60 wine "$deploy/Orvalen.exe" >"$work/second.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second start exited with $status"
kill -0 "$program_pid" 2>/dev/null || fail "the first program ended at the second start"
echo "second start exited 0"

# 7. Killed outright, the program leaves nothing that keeps the next start from showing its window.
kill -9 "$program_pid"
wait "$program_pid" 2>/dev/null || true
wine "$deploy/Orvalen.exe" >"$work/third.log" 2>&1 &
program_pid=$!
within 60 '[ -n "$(window)" ]' || fail "no window after the program was killed"
within 30 'shown "$(window)"' || fail "the signed-in window is not seen on the screen"
echo "a signed-in start after a kill shows the window"

# 8. Asked to close from outside (taskkill without /F, as deployment tools do), with the window hidden:
# the program ends in order, saying goodbye to the service.
xdotool windowfocus --sync "$(window)" || true
xdotool key alt+F4
within 10 '[ -z "$(window)" ]' || fail "the window did not go away on close"
seq=$(received | python3 -c 'import json,sys; i=json.load(sys.stdin); print(i[-1]["seq"] if i else 0)')
wine taskkill /im Orvalen.exe >"$work/taskkill.log" 2>&1 || fail "taskkill failed: $(cat "$work/taskkill.log")"
within 20 '! kill -0 "$program_pid"' || fail "the program did not end when asked to close"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" = 0 ] || fail "the program asked to close exited with $status"
received "$seq" | grep -q '"state":"offline"' || fail "the program ended without its going-offline heartbeat"
echo "asked to close, the program ended in order"
echo "PASS"
