#!/usr/bin/env bash
# The update flow end to end under Wine, with the real programs: the development service (over https)
# announces version 1.0.4 with its installer's SHA-256; the running 1.0.3 program, installed by the 1.0.3
# installer, downloads it, checks the fingerprint and the publisher's signature, shuts down in order and
# starts the installer silently, which replaces the files and starts the new version again with its window
# open, as it was when "Install update" was pressed. Before that, the refusals: a wrong fingerprint, an
# unsigned installer and one of another publisher are each deleted, nothing is launched, the message is
# shown and tracking goes on.
# Runs inside wine-run.sh --script:
#   update-flow.sh INSTALLER DEPLOY_DIR NSIS_SCRIPT SIGN_SH CHAIN KEY ROOT DEVSERVER PUBLISHER
#
# The test roots must be trusted by Wine, which builds its root store from the host's certificate bundle
# in every process: the run goes on in a private mount namespace whose bundle carries them (root only).
set -euo pipefail

installer=$1
deploy=$2
nsis_script=$3
sign_sh=$4
chain=$5
key=$6
build_root=$7
devserver=$8
publisher=$9
bundle=/etc/ssl/certs/ca-certificates.crt

if [ -z "${ORVALEN_UPDATE_FLOW_NS:-}" ]; then
    if [ "$(id -u)" != 0 ] || [ ! -f "$bundle" ] || ! command -v unshare >/dev/null; then
        echo "update-flow.sh: needs root (a private mount namespace for the trusted test roots): skipped"
        exit 77
    fi
    ORVALEN_UPDATE_FLOW_NS=1 exec unshare -m bash "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
quietly() { "$@" >"$work/openssl.log" 2>&1 || fail "$1 failed: $(tail -3 "$work/openssl.log")"; }

# 1. A root of this run for the service's TLS certificate and for another publisher's code-signing
# certificate; it and the build's test root are trusted from here on.
cd "$work"
quietly openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -keyout run-root.key -out run-root.pem \
    -subj "/CN=Orvalen Update Flow Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
leaf() { # name subject extensions
    quietly openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "$2"
    printf '%b' "$3" >"$1.ext"
    quietly openssl x509 -req -sha256 -days 2 -in "$1.csr" -CA run-root.pem -CAkey run-root.key \
        -CAcreateserial -extfile "$1.ext" -out "$1.pem"
}
leaf tls "/CN=127.0.0.1" 'basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n'
leaf other "/CN=Someone Else/O=Someone Else" \
    'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n'
cat other.pem run-root.pem >other-chain.pem
cat "$bundle" "$build_root" run-root.pem >trusted-bundle.crt
mount --bind "$work/trusted-bundle.crt" "$bundle" || fail "could not put the test roots in the bundle"
cd - >/dev/null

# 2. The 1.0.4 installers, made now from the same program files: signed by the publisher, unsigned, and
# signed by someone else. zlib keeps this quick; what is packed is the same.
makensis -V1 "-XSetCompressor /FINAL zlib" -DVERSION=1.0.4 "-DSOURCE_DIR=$deploy" \
    "-DOUT_FILE=$work/unsigned.exe" "$nsis_script" >"$work/makensis.log" 2>&1 || fail "makensis failed"
cp "$work/unsigned.exe" "$work/good.exe"
"$sign_sh" "$chain" "$key" "$work/good.exe" || fail "signing the update failed"
cp "$work/unsigned.exe" "$work/other.exe"
"$sign_sh" "$work/other-chain.pem" "$work/other.key" "$work/other.exe" || fail "signing as someone else failed"
cp "$work/good.exe" "$work/altered.exe"
printf 'x' >>"$work/altered.exe"
sha() { sha256sum "$1" | cut -d' ' -f1; }
step "installers made ($(stat -c %s "$work/good.exe") bytes)"

# 3. The development service over https.
start_service "$devserver" --tls-cert "$work/tls.pem" --tls-key "$work/tls.key"
service_ca=(--cacert "$work/run-root.pem")
last_seq() { received | python3 -c 'import json,sys; i=json.load(sys.stdin); print(i[-1]["seq"] if i else 0)'; }
export ORVALEN_SERVICE_URL=$url ORVALEN_WEBSITE_URL=$url WINEQT_FORCE_STDERR_LOGGING=1

# 4. Version 1.0.3, installed by its installer, runs signed in.
target="$user_dir/AppData/Local/Programs/Orvalen"
temp=$(wine_temp)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvalen'
rm -rf "$target" "$user_dir/AppData/Local/Orvalen" "$user_dir/AppData/Roaming/Orvalen" "$temp"/orvalen-update*
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
installed_version() { wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ { print $3 }'; }
timeout 120 wine "$installer" /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS >"$work/install.log" 2>&1 ||
    fail "the 1.0.3 installer failed"
[ "$(installed_version)" = 1.0.3 ] || fail "the installed version reads '$(installed_version)', not 1.0.3"
step "1.0.3 installed"

wine "$target/Orvalen.exe" >"$work/program.log" 2>&1 &
program_pid=$!
within 60 '[ -n "$(window)" ]' || fail "no Orvalen window appeared"
sign_in "the program did not sign in over https"
step "1.0.3 signed in"

# Announces an installer and lets the program hear of it (a user action sends a heartbeat), then presses
# "Install update".
offer_and_install() { # file sha256
    admin -X PUT -H "Content-Type: application/octet-stream" --data-binary "@$work/$1" "$url/admin/files/Orvalen-Setup-1.0.4-$1" >/dev/null ||
        fail "could not publish $1"
    admin -X POST -H 'Content-Type: application/json' --data "{\"available\": true, \"version\": \"1.0.4\",
        \"mandatory\": false, \"notes\": \"The test update\", \"sha256\": \"$2\",
        \"download_url\": \"$url/files/Orvalen-Setup-1.0.4-$1\"}" "$url/admin/update" >/dev/null ||
        fail "could not announce $1"
    local seq
    seq=$(last_seq)
    xdotool windowfocus --sync "$(window)" || true
    xdotool key ctrl+alt+s
    within 30 'received "$seq" | grep -q "\"kind\":\"heartbeat\""' || fail "no heartbeat after the timer action"
    local point=""
    within 20 'point=$(install_button "$(window)")' || fail "the update banner did not appear"
    # shellcheck disable=SC2086
    xdotool mousemove $point click 1
}
logged() { grep -c "The update was not installed: $1" "$work/program.log" || true; }
refused() { # name file sha256 message
    local before message=$4
    before=$(logged "$message")
    offer_and_install "$2" "$3"
    within 60 '[ "$(logged "$message")" -gt "$before" ]' || fail "$1: no refusal \"$message\""
    # The attempt's folder is there (so this looks in the right place), its installer is not.
    find "$temp" -maxdepth 1 -type d -name 'orvalen-update*' | grep -q . ||
        fail "$1: no download folder in $temp"
    if find "$temp" -path '*orvalen-update*' -name '*.exe' | grep -q .; then
        fail "$1: the refused installer was not deleted"
    fi
    pgrep -f 'Orvalen-Setup-1.0.4' >/dev/null && fail "$1: an installer was launched"
    kill -0 "$program_pid" 2>/dev/null || fail "$1: the program ended"
    [ "$(installed_version)" = 1.0.3 ] || fail "$1: the installed version changed"
    step "$1 refused: $4"
}

# 5. The refusals.
mismatch="The downloaded file did not match the published fingerprint, so it was deleted. Please try again or contact support."
unsigned="The update is not signed by $publisher. It was not installed."
refused "a wrong fingerprint" altered.exe "$(sha "$work/good.exe")" "$mismatch"
refused "an unsigned installer" unsigned.exe "$(sha "$work/unsigned.exe")" "$unsigned"
refused "another publisher" other.exe "$(sha "$work/other.exe")" "$unsigned"
# Tracking goes on: the next action reaches the service.
seq=$(last_seq)
xdotool windowfocus --sync "$(window)" || true
xdotool key ctrl+alt+s
within 30 'received "$seq" | grep -q "/v1/time/timer/"' || fail "tracking stopped after the refusals"
step "tracking goes on"

# 6. The update: downloaded, checked, an orderly shutdown, the silent installer, and 1.0.4 running again.
touch -d '2001-01-01' "$target/Orvalen.exe"
seq=$(last_seq)
offer_and_install good.exe "$(sha "$work/good.exe")"
within 60 '! kill -0 "$program_pid"' || fail "the program did not end for the update"
wait "$program_pid" 2>/dev/null || true
program_pid=""
received "$seq" | grep -q '"state":"offline"' || fail "the program ended without its going-offline heartbeat"
step "1.0.3 ended in order"
within 90 '[ "$(installed_version)" = 1.0.4 ]' || fail "the installed version reads '$(installed_version)', not 1.0.4"
[ "$(stat -c %Y "$target/Orvalen.exe")" -gt 1000000000 ] || fail "the update did not replace Orvalen.exe"
# "Install update" was pressed in the open window: 1.0.4 comes back with its window open, and takes up
# what the installer left for it to say.
within 30 'pgrep -f "Programs.Orvalen.Orvalen.exe"' || fail "the installer did not start 1.0.4 again"
within 60 '[ -n "$(window)" ]' || fail "1.0.4 did not come back with its window open"
! pgrep -f "Programs.Orvalen.Orvalen.exe.*--minimized" >/dev/null || fail "1.0.4 came back minimised"
within 30 '[ ! -e "$user_dir/AppData/Local/Orvalen/Orvalen/update-result.json" ]' ||
    fail "1.0.4 did not take up the installer's result: $(cat "$user_dir/AppData/Local/Orvalen/Orvalen/update-result.json")"
step "1.0.4 installed and started again as it was, with its window"
echo "PASS in $(($(date +%s) - started)) s"
