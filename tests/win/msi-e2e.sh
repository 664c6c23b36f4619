#!/usr/bin/env bash
# The machine-wide MSI under Wine, run as administrators run it: a silent install with the service's
# address, start at login and the web site's address as properties; the files, the shortcut, the
# uninstall entry and the settings in the registry (never under SOFTWARE\Policies, whose Group Policy value
# the package neither takes over nor removes); the installed program reaching the development service
# through the package's setting alone, and downloading nothing for an update offer (the administrator
# installs updates); a major upgrade to a newer package that keeps the settings (and to a
# rebuilt one of the same version, with start at login turned off); a downgrade refused; a silent removal
# that leaves only the user's data.
# Beside it, the per-user installer installs nothing, and after an update the program had ended for, it
# starts the machine's program again.
# Runs inside wine-run.sh --script:
#   msi-e2e.sh Orvalen-<version>.msi DEPLOY_DIR MSI_BUILD_SH DEVSERVER PER_USER_INSTALLER [ROOT CHAIN]
# ROOT: the build's test root, when the package is signed with the test certificate; CHAIN: its
# certificate, which signed every program and library the package installs.
set -euo pipefail

msi=$1
deploy=$2
msi_build=$3
devserver=$4
per_user=$5
root=${6:-}
chain=${7:-}

source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
# The product codes of the installed Orvalen packages.
product_codes() {
    wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { key = $0 } /DisplayName/ && / Orvalen$/ { n = split(key, p, "\\"); print p[n] }' | grep '^{' || true
}
# No Orvalen for the machine: the prefix is shared with the other tests, and Wine starts the machine's Run
# entries whenever it starts, so a package left behind would start a program of its own in every test.
remove_packages() {
    local code pid
    for code in $(product_codes); do
        timeout 180 wine msiexec /x "$code" /qn >/dev/null 2>&1 || true
    done
    for pid in $(pgrep -f 'Program Files.Orvalen.Orvalen.exe' || true); do
        kill "$pid" 2>/dev/null || true
    done
    wine reg delete 'HKLM\SOFTWARE\Policies\Orvalen' /f >/dev/null 2>&1 || true
}
at_exit() { remove_packages; }
value() { # key name
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
msiexec() { # log args...
    local log=$1
    shift
    local status=0
    timeout 180 wine msiexec "$@" >"$work/$log.log" 2>&1 || status=$?
    echo "$status"
}

# 0. The package is signed like the installer.
if [ -n "$root" ]; then
    osslsigncode verify -CAfile "$root" -in "$msi" >"$work/verify.log" 2>&1 || fail "the MSI's signature does not hold"
    echo "the MSI is signed"
fi

# A newer package of the same program files.
"$msi_build" 1.0.4 "$deploy" "$work/Orvalen-1.0.4.msi" >"$work/build.log" 2>&1 || fail "building the 1.0.4 MSI failed"
old_version=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" { print $2 }')

start_service "$devserver"

program_files="$WINEPREFIX/drive_c/Program Files/Orvalen"
# Windows puts a per-machine package's shortcut in the common Start menu; Wine's msiexec resolves the
# Start menu folder of the installing user instead. Either is the package's own shortcut here, as the
# per-user one of the other tests is removed first.
menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvalen.lnk"
       "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orvalen.lnk")
shortcut() { [ -f "${menus[0]}" ] || [ -f "${menus[1]}" ]; }
policy='HKLM\SOFTWARE\Policies\Orvalen'
installed='HKLM\SOFTWARE\Orvalen'
# A Group Policy value the package must leave alone whatever it does; the web site's address, so that the
# service's comes from the package.
group_policy_site=https://policy.example.com
run='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
user_data="$user_dir/AppData/Local/Orvalen/Orvalen"
installed_versions() {
    wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { key = $0 } /DisplayName/ && / Orvalen$/ { hit[key] = 1 } /DisplayVersion/ { v[key] = $NF }
             END { for (k in hit) print v[k] }' | sort
}
# A clean computer: no Orvalen for the machine (one left by an interrupted run is removed), no shortcut,
# no policy, no data.
remove_packages
rm -f "${menus[@]}"
rm -rf "$user_data"
wine reg add "$policy" /v WebsiteUrl /t REG_SZ /d "$group_policy_site" /f >/dev/null 2>&1 ||
    fail "could not set the Group Policy value"
group_policy_kept() { # when
    [ "$(value "$policy" WebsiteUrl)" = "$group_policy_site" ] || fail "$1 the Group Policy value reads '$(value "$policy" WebsiteUrl)'"
    [ -z "$(value "$policy" ServiceUrl)" ] || fail "$1 the package wrote ServiceUrl under the policies"
}

# 1. A silent per-machine install with the properties.
status=$(msiexec install1 /i "$(winepath -w "$msi")" /qn "SERVICEURL=$url" "WEBSITEURL=$url" STARTATLOGIN=1)
[ "$status" = 0 ] || fail "msiexec /i exited with $status"
for f in Orvalen.exe Qt6Core.dll platforms/qwindows.dll data/assets/tray.ico; do
    [ -f "$program_files/$f" ] || fail "$f is not in Program Files"
done
shortcut || fail "no Start menu shortcut"
[ "$(value "$installed" ServiceUrl)" = "$url" ] || fail "ServiceUrl reads '$(value "$installed" ServiceUrl)'"
[ "$(value "$installed" WebsiteUrl)" = "$url" ] || fail "WebsiteUrl reads '$(value "$installed" WebsiteUrl)'"
group_policy_kept "after the install"
[ "$(value "$run" Orvalen)" = "\"C:\\Program Files\\Orvalen\\Orvalen.exe\" --minimized" ] ||
    fail "the machine's Run entry reads '$(value "$run" Orvalen)'"
[ "$(installed_versions)" = "$old_version" ] || fail "the uninstall entry reads '$(installed_versions)', not $old_version"
if [ -n "$root" ]; then
    "$(dirname "${BASH_SOURCE[0]}")/check-signatures.sh" "$root" "$chain" "$program_files" >"$work/verify.log" 2>&1 ||
        fail "the package installed files that are not signed"
    echo "installed: $(tail -1 "$work/verify.log")"
fi
step "installed $old_version for the machine: files, shortcut, uninstall entry, settings and start at login"

# 2. The installed program finds the service through the package's setting alone.
(
    unset ORVALEN_SERVICE_URL ORVALEN_WEBSITE_URL
    export WINEQT_FORCE_STDERR_LOGGING=1
    exec wine "$program_files/Orvalen.exe" >"$work/program.log" 2>&1
) &
program_pid=$!
within 60 '[ -n "$(window)" ]' || fail "no Orvalen window appeared"
sign_in "the program did not reach the service the package was given"
step "the installed program signed in at the package's service"

# An installable offer (https, an .exe, a fingerprint) whose address only counts connections: the
# machine's program shows it, has nothing to press, and never fetches it.
python3 -c '
import socket, sys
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
download_port=$(head -1 "$work/download-server.log")
rm -rf "$(wine_temp)"/orvalen-update*
admin -X POST -H 'Content-Type: application/json' --data "{\"available\": true, \"version\": \"1.0.4\",
    \"mandatory\": true, \"notes\": \"The test update\", \"sha256\": \"$(printf 'a%.0s' $(seq 64))\",
    \"download_url\": \"https://127.0.0.1:$download_port/Orvalen-Setup-1.0.4.exe\"}" "$url/admin/update" >/dev/null ||
    fail "could not announce the update"
seq=$(received | python3 -c 'import json,sys; i=json.load(sys.stdin); print(i[-1]["seq"] if i else 0)')
xdotool windowfocus --sync "$(window)" || true
xdotool key ctrl+alt+s
within 30 'received "$seq" | grep -q "\"kind\":\"heartbeat\""' || fail "no heartbeat after the timer action"
point=""
within 20 'point=$(install_button "$(window)")' || fail "the update banner did not appear"
# Where the button would be; there is none.
# shellcheck disable=SC2086
xdotool mousemove $point click 1
sleep 5
! grep -q connection "$work/download-server.log" || fail "the machine's program tried to download the update"
kill -0 "$program_pid" 2>/dev/null || fail "the machine's program ended for the offer"
! find "$(wine_temp)" -maxdepth 1 -name 'orvalen-update*' | grep -q . || fail "the machine's program made a download folder"
kill "$holder_pid"
holder_pid=""
step "the machine's program shows the offer and downloads nothing"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
within 20 '! pgrep -f "Program Files.Orvalen.Orvalen.exe"' || fail "the program did not end"

# The per-user installer beside the machine's program: nothing installed, error level 4; started by the
# updater of a program that ended for it, it starts the machine's program again.
per_user_dir="$user_dir/AppData/Local/Programs/Orvalen"
rm -rf "$per_user_dir"
status=0
timeout 120 wine "$per_user" /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS >"$work/per-user.log" 2>&1 ||
    status=$?
[ "$status" = 4 ] || fail "the per-user installer beside the machine's program exited with $status, not 4"
[ ! -e "$per_user_dir/Orvalen.exe" ] || fail "the per-user installer installed a second program"
status=0
ORVALEN_RESTART_AFTER_UPDATE=1 timeout 120 wine "$per_user" /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS \
    >"$work/per-user2.log" 2>&1 || status=$?
[ "$status" = 4 ] || fail "the per-user update beside the machine's program exited with $status, not 4"
within 30 'pgrep -f "Program Files.Orvalen.Orvalen.exe.*--minimized"' || fail "the machine's program was not started again"
pid=$(pgrep -f "Program Files.Orvalen.Orvalen.exe.*--minimized" | head -1)
kill "$pid" 2>/dev/null || true
within 20 '! pgrep -f "Program Files.Orvalen.Orvalen.exe"' || fail "the program did not end"
step "the per-user installer defers to the machine's program"

# A per-user copy installed before the MSI steps aside when started (as its Run entry does at login): the
# machine's program runs instead, with the same --minimized.
mkdir -p "$per_user_dir"
cp -r "$deploy/." "$per_user_dir/"
status=0
timeout 60 wine "$per_user_dir/Orvalen.exe" --minimized >"$work/per-user-copy.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the per-user copy beside the machine's program exited with $status"
within 30 'pgrep -f "Program Files.Orvalen.Orvalen.exe.*--minimized"' || fail "the per-user copy did not hand over to the machine's program"
! pgrep -f "AppData.Local.Programs.Orvalen.Orvalen.exe" >/dev/null || fail "the per-user copy kept running"
pid=$(pgrep -f "Program Files.Orvalen.Orvalen.exe.*--minimized" | head -1)
kill "$pid" 2>/dev/null || true
within 20 '! pgrep -f "Program Files.Orvalen.Orvalen.exe"' || fail "the program did not end"
rm -rf "$per_user_dir"
step "a per-user copy steps aside for the machine's program"

# 3. A major upgrade without the properties: one product, the newer one, with the settings kept.
touch -d '2001-01-01' "$program_files/Orvalen.exe"
status=$(msiexec install2 /i "$(winepath -w "$work/Orvalen-1.0.4.msi")" /qn)
[ "$status" = 0 ] || fail "the upgrade exited with $status"
[ "$(installed_versions)" = 1.0.4 ] || fail "after the upgrade the uninstall entries read '$(installed_versions)'"
[ "$(stat -c %Y "$program_files/Orvalen.exe")" -gt 1000000000 ] || fail "the upgrade did not replace Orvalen.exe"
[ "$(value "$installed" ServiceUrl)" = "$url" ] || fail "the upgrade lost ServiceUrl"
group_policy_kept "after the upgrade"
[ -n "$(value "$run" Orvalen)" ] || fail "the upgrade lost start at login"
step "upgraded to 1.0.4; settings kept"

# 4. The older package is refused over the newer one.
status=$(msiexec install3 /i "$(winepath -w "$msi")" /qn)
[ "$status" != 0 ] || fail "the downgrade was not refused"
[ "$(installed_versions)" = 1.0.4 ] || fail "after the refused downgrade the uninstall entries read '$(installed_versions)'"
[ -f "$program_files/Orvalen.exe" ] || fail "the refused downgrade removed the program"
step "downgrade refused (msiexec exit $status)"

# A rebuilt package of the same version replaces the installed one too, and STARTATLOGIN=0 turns start at
# login off while the addresses stay.
"$msi_build" 1.0.4 "$deploy" "$work/Orvalen-1.0.4-rebuilt.msi" >"$work/build2.log" 2>&1 || fail "rebuilding the MSI failed"
status=$(msiexec install4 /i "$(winepath -w "$work/Orvalen-1.0.4-rebuilt.msi")" /qn STARTATLOGIN=0)
[ "$status" = 0 ] || fail "installing the rebuilt package exited with $status"
[ "$(installed_versions)" = 1.0.4 ] || fail "after the rebuilt package the uninstall entries read '$(installed_versions)'"
[ -z "$(value "$run" Orvalen)" ] || fail "STARTATLOGIN=0 left the machine's Run entry"
[ "$(value "$installed" ServiceUrl)" = "$url" ] || fail "the rebuilt package lost ServiceUrl"
group_policy_kept "after the rebuilt package"
step "a rebuilt package of the same version replaced it; STARTATLOGIN=0 turned start at login off"

# 5. A silent removal leaves only the user's data.
[ -f "$user_data/tracker.json" ] || fail "the program kept no data to keep"
status=$(msiexec remove /x "$(winepath -w "$work/Orvalen-1.0.4-rebuilt.msi")" /qn)
[ "$status" = 0 ] || fail "msiexec /x exited with $status"
[ ! -e "$program_files" ] || fail "Program Files still holds: $(find "$program_files" | head -5 | tr '\n' ' ')"
! shortcut || fail "the Start menu shortcut is still there"
[ -z "$(value "$installed" ServiceUrl)" ] && [ -z "$(value "$installed" WebsiteUrl)" ] || fail "the package's settings are still there"
group_policy_kept "after the removal"
[ -z "$(value "$run" Orvalen)" ] || fail "the machine's Run entry is still there"
[ -z "$(value 'HKLM\SOFTWARE\Orvalen\Machine' InstallDir)" ] || fail "the machine install's mark is still there"
[ -z "$(installed_versions)" ] || fail "an uninstall entry is still there"
[ -f "$user_data/tracker.json" ] || fail "the removal deleted the user's data"
step "removed; the user's data and the Group Policy value are kept"
echo "PASS ($(stat -c %s "$msi") bytes MSI)"
