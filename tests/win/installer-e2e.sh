#!/usr/bin/env bash
# The installer under Wine, run the way the updater runs it: a silent per-user install that gives a
# program that starts, then a second silent run over a running program, which waits for it to end and
# upgrades in place. Runs inside wine-run.sh --script:  installer-e2e.sh Orvalen-Setup-<version>.exe
set -euo pipefail

installer=$1
switches=(/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS)
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
target="$user_dir/AppData/Local/Programs/Orvalen"
work=$(mktemp -d)
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    tail -20 "$work"/*.log >&2 2>/dev/null || true
    exit 1
}

# The program gets no service here; it must only run.
export ORVALEN_SERVICE_URL=http://127.0.0.1:9

rm -rf "$target"
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvalen' /f >/dev/null 2>&1 || true

# 1. A fresh silent install, without administrator rights, that starts nothing.
status=0
timeout 120 wine "$installer" "${switches[@]}" >"$work/install1.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the first install exited with $status"
for f in Orvalen.exe Uninstall.exe Qt6Core.dll platforms/qwindows.dll data/assets/tray.ico; do
    [ -f "$target/$f" ] || fail "$f was not installed in $target"
done
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvalen' /v DisplayVersion 2>/dev/null |
    tr -d '\r' | grep -q "1.0.3" || fail "no per-user uninstall entry"
if pgrep -f 'AppData.Local.Programs.Orvalen.Orvalen.exe' >/dev/null; then
    fail "the installer started the program"
fi
echo "installed in $target"

# 2. The installed program starts and keeps running.
wine "$target/Orvalen.exe" --minimized >"$work/program.log" 2>&1 &
program_pid=$!
sleep 8
kill -0 "$program_pid" 2>/dev/null || fail "the installed program did not keep running"
echo "the installed program runs"

# 3. A second silent run while the program runs: it waits, then replaces the files in place.
touch -d '2001-01-01' "$target/Orvalen.exe"
timeout 120 wine "$installer" "${switches[@]}" >"$work/install2.log" 2>&1 &
installer_pid=$!
sleep 6
kill -0 "$installer_pid" 2>/dev/null || fail "the second install did not wait for the running program"
[ "$(stat -c %Y "$target/Orvalen.exe")" -lt 1000000000 ] || fail "files were replaced while the program ran"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
status=0
wait "$installer_pid" || status=$?
[ "$status" = 0 ] || fail "the upgrade exited with $status"
[ "$(stat -c %Y "$target/Orvalen.exe")" -gt 1000000000 ] || fail "the upgrade did not replace Orvalen.exe"
count=$(find "$user_dir/AppData/Local/Programs" -name Orvalen.exe | wc -l)
[ "$count" = 1 ] || fail "the upgrade installed a second copy"
echo "upgraded in place"

# 4. The upgraded program starts.
wine "$target/Orvalen.exe" --minimized >"$work/program2.log" 2>&1 &
program_pid=$!
sleep 8
kill -0 "$program_pid" 2>/dev/null || fail "the upgraded program did not keep running"
echo "PASS"
