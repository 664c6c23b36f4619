#!/usr/bin/env bash
# Group Policy under Wine: each policy of the template written as Group Policy writes it (the key, value
# name and type come from the template itself), and the program obeys: the service's address from the
# user's policy (it signs in there), a bad web site address from the computer's policy reported, start at
# login made and removed by the computer's policy, and an update offer never fetched while the user's
# policy leaves updates to the administrator (and fetched once that policy is gone).
# Runs inside wine-run.sh --script:
#   policy-e2e.sh DEPLOY_DIR DEVSERVER SOURCE_DIR
set -euo pipefail

deploy=$1
devserver=$2
src=$3

source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
clear_policies() {
    wine reg delete 'HKLM\Software\Policies\Orvalen' /f >/dev/null 2>&1 || true
    wine reg delete 'HKCU\Software\Policies\Orvalen' /f >/dev/null 2>&1 || true
}
at_exit() {
    clear_policies
    wine reg delete "$run_key" /v Orvalen /f >/dev/null 2>&1 || true
}
value() { # key name
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

python3 "$src/packaging/windows/check-policy-template.py" "$src/packaging/windows/Orvalen.admx" \
    "$src/packaging/windows/en-US/Orvalen.adml" "$src/app/core/settings.cpp" --values >"$work/policies.tsv" ||
    fail "the policy template does not pass its check"
# set_policy NAME HKLM|HKCU [VALUE]: the policy enabled as Group Policy writes it (VALUE for a text).
set_policy() {
    local row classes key name type enabled data
    row=$(awk -F'\t' -v n="$1" '$1 == n' "$work/policies.tsv")
    [ -n "$row" ] || fail "the template has no policy $1"
    IFS=$'\t' read -r _ classes key name type enabled <<<"$row"
    case "$classes:$2" in Both:* | Machine:HKLM | User:HKCU) ;; *) fail "policy $1 is not for $2" ;; esac
    data=${3:-$enabled}
    wine reg add "$2\\$key" /v "$name" /t "$type" /d "$data" /f >/dev/null 2>&1 || fail "could not set $1"
}
disable_policy() { # NAME HIVE: as Group Policy writes "Disabled" for a switch
    local key name
    key=$(awk -F'\t' -v n="$1" '$1 == n { print $3 }' "$work/policies.tsv")
    name=$(awk -F'\t' -v n="$1" '$1 == n { print $4 }' "$work/policies.tsv")
    wine reg add "$2\\$key" /v "$name" /t REG_DWORD /d 0 /f >/dev/null 2>&1 || fail "could not disable $1"
}
unset_policy() { # NAME HIVE
    local key name
    key=$(awk -F'\t' -v n="$1" '$1 == n { print $3 }' "$work/policies.tsv")
    name=$(awk -F'\t' -v n="$1" '$1 == n { print $4 }' "$work/policies.tsv")
    wine reg delete "$2\\$key" /v "$name" /f >/dev/null 2>&1 || fail "could not remove $1"
}

start_service "$devserver"
unset ORVALEN_SERVICE_URL ORVALEN_WEBSITE_URL
export WINEQT_FORCE_STDERR_LOGGING=1
rm -rf "$user_dir/AppData/Local/Orvalen"
at_exit
rm -rf "$(wine_temp)"/orvalen-update*

set_policy ServiceUrl HKCU "$url"
set_policy WebsiteUrl HKLM "http://web.example.com"
set_policy DisableUpdates HKCU
set_policy StartAtLogin HKLM

start_program() { # log
    wine "$deploy/Orvalen.exe" >"$work/$1.log" 2>&1 &
    program_pid=$!
    within 60 '[ -n "$(window)" ]' || fail "no Orvalen window appeared"
}
stop_program() {
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
    within 20 '! pgrep -f "Orvalen/Orvalen.exe"' || fail "the program did not end"
}

# 1. The addresses and start at login.
start_program program
sign_in "the program did not reach the service of the user's policy"
step "signed in at the service of the user's policy"
grep -q 'Ignored the web site address "http://web.example.com" set by the computer.s policy' "$work/program.log" ||
    fail "the computer's bad web site address was not reported"
step "the computer's bad web site address was reported"
within 10 '[ -n "$(value "$run_key" Orvalen)" ]' || fail "the computer's policy did not make start at login"
step "start at login made by the computer's policy: $(value "$run_key" Orvalen)"

# 2. Updates: an installable offer whose address only counts connections.
python3 -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    print("connection", flush=True)
    c.close()
' >"$work/download-server.log" 2>&1 &
holder_pid=$!
within 10 '[ -s "$work/download-server.log" ]' || fail "the counting server did not start"
port=$(head -1 "$work/download-server.log")
admin -X POST -H 'Content-Type: application/json' --data "{\"available\": true, \"version\": \"1.0.4\",
    \"mandatory\": false, \"notes\": \"The test update\", \"sha256\": \"$(printf 'b%.0s' $(seq 64))\",
    \"download_url\": \"https://127.0.0.1:$port/Orvalen-Setup-1.0.4.exe\"}" "$url/admin/update" >/dev/null ||
    fail "could not announce the update"
press_banner() {
    local seq point=""
    seq=$(received | python3 -c 'import json,sys; i=json.load(sys.stdin); print(i[-1]["seq"] if i else 0)')
    xdotool windowfocus --sync "$(window)" || true
    xdotool key ctrl+alt+s
    within 30 'received "$seq" | grep -q "\"kind\":\"heartbeat\""' || fail "no heartbeat after the timer action"
    within 20 'point=$(install_button "$(window)")' || fail "the update banner did not appear"
    # shellcheck disable=SC2086
    xdotool mousemove $point click 1
}
press_banner
sleep 5
! grep -q connection "$work/download-server.log" || fail "the update was fetched despite the user's policy"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended for the offer"
step "the user's policy left the update alone"
stop_program

# 3. Both switched the other way: start at login removed, and the offer taken up (the check above could
# have failed).
disable_policy StartAtLogin HKLM
unset_policy DisableUpdates HKCU
start_program program2
within 20 '[ -z "$(value "$run_key" Orvalen)" ]' || fail "the computer's policy did not remove start at login"
step "start at login removed by the computer's policy"
sleep 2
press_banner
within 30 'grep -q connection "$work/download-server.log"' || fail "without the policy the offer was not taken up"
step "without the policy the update is fetched"
stop_program
echo "PASS in $(($(date +%s) - started)) s"
