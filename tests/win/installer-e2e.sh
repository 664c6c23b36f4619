#!/usr/bin/env bash
# The installer under Wine, run the way the updater runs it: a silent per-user install that gives a
# program that starts, then a second silent run over a running program, which waits for it to end and
# upgrades in place; an upgrade with a file held open says so by its error level; the uninstaller and
# the installer leave the user's own files alone, and the installer refuses a folder of other files.
# Runs inside wine-run.sh --script:  installer-e2e.sh Orvalen-Setup-<version>.exe file_holder.exe
set -euo pipefail

installer=$1
holder=$2
switches=(/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS)

source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
target="$user_dir/AppData/Local/Programs/Orvalen"

# The program gets no service here; it must only run.
export ORVALEN_SERVICE_URL=http://127.0.0.1:9

rm -rf "$target" "$user_dir/AppData/Local/Programs/Elsewhere"

# 0. The installer is signed (the updater runs no other), with the build's test certificate here.
signed() { osslsigncode verify -CAfile "$ORVALEN_SIGNING_ROOT" -in "$1" >"$work/verify.log" 2>&1; }
if [ -n "${ORVALEN_SIGNING_ROOT:-}" ]; then
    signed "$installer" || fail "the installer's signature does not hold: $(tail -3 "$work/verify.log")"
    echo "the installer is signed"
fi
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
if [ -n "${ORVALEN_SIGNING_ROOT:-}" ]; then
    # Every program and library it installed, the uninstaller it wrote among them.
    "$(dirname "${BASH_SOURCE[0]}")/check-signatures.sh" "$ORVALEN_SIGNING_ROOT" "$ORVALEN_SIGNING_CHAIN" "$target" \
        >"$work/verify.log" 2>&1 || fail "installed files are not signed: $(tail -5 "$work/verify.log")"
    echo "installed: $(tail -1 "$work/verify.log")"
fi
echo "installed in $target"

# An older installer never replaces a newer program of this user's: nothing installed, error level 6.
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvalen'
installed_version=$(wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ { print $3 }')
wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d 9.0.0 /f >/dev/null 2>&1 || fail "could not mark a newer version"
touch -d '2001-01-01' "$target/Orvalen.exe"
status=0
timeout 120 wine "$installer" "${switches[@]}" >"$work/downgrade.log" 2>&1 || status=$?
[ "$status" = 6 ] || fail "the installer over a newer version exited with $status, not 6"
[ "$(stat -c %Y "$target/Orvalen.exe")" -lt 1000000000 ] || fail "the older installer replaced the program"
wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q 9.0.0 ||
    fail "the older installer rewrote the uninstall entry"
wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d "$installed_version" /f >/dev/null 2>&1
echo "an older installer refused over a newer version"

# 2. The installed program starts and keeps running.
wine "$target/Orvalen.exe" --minimized >"$work/program.log" 2>&1 &
program_pid=$!
sleep 8
kill -0 "$program_pid" 2>/dev/null || fail "the installed program did not keep running"
echo "the installed program runs"

# 3. A second silent run while the program runs: it waits, then replaces the files in place, and leaves
# what the user put in the folder.
touch -d '2001-01-01' "$target/Orvalen.exe"
echo "mine" >"$target/notes.txt"
echo "mine" >"$target/data/mine.txt"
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
[ -f "$target/notes.txt" ] && [ -f "$target/data/mine.txt" ] || fail "the upgrade deleted the user's files"
[ -f "$target/installed-files.txt" ] || fail "no list of installed files"
# Only the updater's launch asks for the program to be started again; this upgrade did not.
sleep 2
if pgrep -f 'AppData.Local.Programs.Orvalen.Orvalen.exe' >/dev/null; then
    fail "the upgrade started the program, which the updater had not asked for"
fi
echo "upgraded in place; the user's files are kept; nothing started"

# 4. The upgraded program starts.
wine "$target/Orvalen.exe" --minimized >"$work/program2.log" 2>&1 &
program_pid=$!
sleep 8
kill -0 "$program_pid" 2>/dev/null || fail "the upgraded program did not keep running"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

# 5. An upgrade while another program holds a DLL open: the rest is replaced, the error level says
# that not everything was.
touch -d '2001-01-01' "$target/Orvalen.exe" "$target/Qt6Core.dll"
wine "$holder" "$(winepath -w "$target/Qt6Core.dll")" >"$work/holder.log" 2>&1 &
holder_pid=$!
within 20 'grep -q holding "$work/holder.log"' || fail "the file holder did not start"
status=0
timeout 120 wine "$installer" "${switches[@]}" >"$work/install3.log" 2>&1 || status=$?
[ "$status" = 3 ] || fail "an upgrade that could not replace Qt6Core.dll exited with $status, not 3"
[ "$(stat -c %Y "$target/Orvalen.exe")" -gt 1000000000 ] || fail "the other files were not replaced"
[ "$(stat -c %Y "$target/Qt6Core.dll")" -lt 1000000000 ] || fail "the held file was replaced?"
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
holder_pid=""
echo "a held file gives error level 3"

# A hold that ends while the installer tries again (a scanner's): everything is replaced.
touch -d '2001-01-01' "$target/Orvalen.exe" "$target/Qt6Core.dll"
wine "$holder" "$(winepath -w "$target/Qt6Core.dll")" >"$work/holder2.log" 2>&1 &
holder_pid=$!
within 20 'grep -q holding "$work/holder2.log"' || fail "the file holder did not start"
timeout 120 wine "$installer" "${switches[@]}" >"$work/install4.log" 2>&1 &
installer_pid=$!
sleep 4
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
holder_pid=""
status=0
wait "$installer_pid" || status=$?
[ "$status" = 0 ] || fail "an upgrade over a briefly held file exited with $status, not 0"
[ "$(stat -c %Y "$target/Qt6Core.dll")" -gt 1000000000 ] || fail "the briefly held file was not replaced"
echo "a briefly held file is replaced on a later try"

# 6. A silent uninstall removes what was installed, and only that; the user's data stays.
appdata="$user_dir/AppData/Roaming/Orvalen/Orvalen"
localdata="$user_dir/AppData/Local/Orvalen/Orvalen"
mkdir -p "$appdata" "$localdata"
echo '{}' >"$appdata/tracker.json"
echo '{}' >"$localdata/tracker.json"
wine "$target/Uninstall.exe" /S >"$work/uninstall.log" 2>&1 || fail "the uninstaller did not start"
# The uninstaller runs on from a copy of itself in the temporary folder.
within 60 '[ ! -e "$target/Uninstall.exe" ]' || fail "the uninstaller did not finish"
sleep 1
for f in Orvalen.exe Qt6Core.dll platforms data/assets installed-files.txt; do
    [ ! -e "$target/$f" ] || fail "the uninstaller left $f"
done
[ -f "$target/notes.txt" ] && [ -f "$target/data/mine.txt" ] || fail "the uninstaller deleted the user's files"
[ -f "$appdata/tracker.json" ] && [ -f "$localdata/tracker.json" ] || fail "a silent uninstall removed the user's data"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvalen' >/dev/null 2>&1 &&
    fail "the uninstall entry is still there"
echo "uninstalled: the user's files and data are kept"

# 7. A folder that holds other files is refused, and nothing in it is touched.
other="$user_dir/AppData/Local/Programs/Elsewhere"
mkdir -p "$other"
echo "keep" >"$other/keep.txt"
status=0
timeout 120 wine "$installer" "${switches[@]}" "/D=$(winepath -w "$other")" >"$work/install4.log" 2>&1 || status=$?
[ "$status" = 2 ] || fail "installing into a folder of other files exited with $status, not 2"
[ "$(cat "$other/keep.txt")" = keep ] || fail "the refused install touched the folder"
[ ! -e "$other/Orvalen.exe" ] || fail "the refused install installed files"
echo "a folder of other files is refused"
echo "PASS"
