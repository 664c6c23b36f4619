#!/usr/bin/env bash
# The machine-wide MSI under Wine, run as administrators run it: a silent install with the service's
# address, start at login and the web site's address as properties; the files, the shortcut, the
# uninstall entry and the policy in the registry; the installed program reaching the development
# service through the policy alone; a major upgrade to a newer package that keeps the settings (and to a
# rebuilt one of the same version, with start at login turned off); a downgrade refused; a silent removal
# that leaves only the user's data.
# Beside it, the per-user installer installs nothing, and after an update the program had ended for, it
# starts the machine's program again.
# Runs inside wine-run.sh --script:
#   msi-e2e.sh Orvalen-<version>.msi DEPLOY_DIR MSI_BUILD_SH DEVSERVER PER_USER_INSTALLER [ROOT]
# ROOT: the build's test root, when the package is signed with the test certificate.
set -euo pipefail

msi=$1
deploy=$2
msi_build=$3
devserver=$4
per_user=$5
root=${6:-}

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

# 1. A silent per-machine install with the properties.
status=$(msiexec install1 /i "$(winepath -w "$msi")" /qn "SERVICEURL=$url" "WEBSITEURL=$url" STARTATLOGIN=1)
[ "$status" = 0 ] || fail "msiexec /i exited with $status"
for f in Orvalen.exe Qt6Core.dll platforms/qwindows.dll data/assets/tray.ico; do
    [ -f "$program_files/$f" ] || fail "$f is not in Program Files"
done
shortcut || fail "no Start menu shortcut"
[ "$(value "$policy" ServiceUrl)" = "$url" ] || fail "ServiceUrl reads '$(value "$policy" ServiceUrl)'"
[ "$(value "$policy" WebsiteUrl)" = "$url" ] || fail "WebsiteUrl reads '$(value "$policy" WebsiteUrl)'"
[ "$(value "$run" Orvalen)" = "\"C:\\Program Files\\Orvalen\\Orvalen.exe\" --minimized" ] ||
    fail "the machine's Run entry reads '$(value "$run" Orvalen)'"
[ "$(installed_versions)" = "$old_version" ] || fail "the uninstall entry reads '$(installed_versions)', not $old_version"
step "installed $old_version for the machine: files, shortcut, uninstall entry, policy and start at login"

# 2. The installed program finds the service through the machine policy alone.
(
    unset ORVALEN_SERVICE_URL ORVALEN_WEBSITE_URL
    export WINEQT_FORCE_STDERR_LOGGING=1
    exec wine "$program_files/Orvalen.exe" >"$work/program.log" 2>&1
) &
program_pid=$!
within 60 '[ -n "$(window)" ]' || fail "no Orvalen window appeared"
sign_in "the program did not reach the service set by policy"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
within 20 '! pgrep -f "Program Files.Orvalen.Orvalen.exe"' || fail "the program did not end"
step "the installed program signed in at the policy's service"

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

# 3. A major upgrade without the properties: one product, the newer one, with the settings kept.
touch -d '2001-01-01' "$program_files/Orvalen.exe"
status=$(msiexec install2 /i "$(winepath -w "$work/Orvalen-1.0.4.msi")" /qn)
[ "$status" = 0 ] || fail "the upgrade exited with $status"
[ "$(installed_versions)" = 1.0.4 ] || fail "after the upgrade the uninstall entries read '$(installed_versions)'"
[ "$(stat -c %Y "$program_files/Orvalen.exe")" -gt 1000000000 ] || fail "the upgrade did not replace Orvalen.exe"
[ "$(value "$policy" ServiceUrl)" = "$url" ] || fail "the upgrade lost ServiceUrl"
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
[ "$(value "$policy" ServiceUrl)" = "$url" ] || fail "the rebuilt package lost ServiceUrl"
step "a rebuilt package of the same version replaced it; STARTATLOGIN=0 turned start at login off"

# 5. A silent removal leaves only the user's data.
[ -f "$user_data/tracker.json" ] || fail "the program kept no data to keep"
status=$(msiexec remove /x "$(winepath -w "$work/Orvalen-1.0.4-rebuilt.msi")" /qn)
[ "$status" = 0 ] || fail "msiexec /x exited with $status"
[ ! -e "$program_files" ] || fail "Program Files still holds: $(find "$program_files" | head -5 | tr '\n' ' ')"
! shortcut || fail "the Start menu shortcut is still there"
[ -z "$(value "$policy" ServiceUrl)" ] && [ -z "$(value "$policy" WebsiteUrl)" ] || fail "the policy values are still there"
[ -z "$(value "$run" Orvalen)" ] || fail "the machine's Run entry is still there"
[ -z "$(value 'HKLM\SOFTWARE\Orvalen\Machine' InstallDir)" ] || fail "the machine install's mark is still there"
[ -z "$(installed_versions)" ] || fail "an uninstall entry is still there"
[ -f "$user_data/tracker.json" ] || fail "the removal deleted the user's data"
step "removed; the user's data is kept"
echo "PASS ($(stat -c %s "$msi") bytes MSI)"
