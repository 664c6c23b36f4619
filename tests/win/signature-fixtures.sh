#!/usr/bin/env bash
# Signed and unsigned copies of a Windows program for the signature check, then the check's test under Wine,
# first with the test root unknown, then with it trusted.
# Runs inside wine-run.sh --script:  signature-fixtures.sh test_installer_signature.exe
#
# A test root and two code-signing certificates under it ("Orvalen Test Publisher", "Someone Else"), and a
# second root with a certificate of the same publisher name under it; a copy changed after signing.
set -euo pipefail

exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

quietly() { "$@" >log 2>&1 || { cat log >&2; exit 1; }; }

root() { # name subject
    quietly openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -keyout "$1.key" -out "$1.pem" \
        -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
leaf() { # name subject root
    quietly openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "/C=GB/O=$2/CN=$2"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$1.ext"
    quietly openssl x509 -req -sha256 -days 30 -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial \
        -extfile "$1.ext" -out "$1.pem"
    cat "$1.pem" "$3.pem" >"$1.chain.pem"
}
sign() { # leaf output
    quietly osslsigncode sign -certs "$1.chain.pem" -key "$1.key" -h sha256 -n "Orvalen Setup" -in unsigned.exe \
        -out "$2"
}

root test-root "Orvalen Test Root"
root stranger-root "Stranger Root"
leaf publisher "Orvalen Test Publisher" test-root
leaf other "Someone Else" test-root
leaf impostor "Orvalen Test Publisher" stranger-root

cp "$exe" unsigned.exe
sign publisher signed.exe
sign other other.exe
sign impostor impostor.exe
# One byte of the signed program changed after signing.
cp signed.exe altered.exe
offset=4096
byte=$(od -An -tu1 -j "$offset" -N1 altered.exe | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of=altered.exe bs=1 seek="$offset" conv=notrunc status=none

# The publisher's certificate's thumbprint, as an administrator would copy it (colons, upper case).
openssl x509 -in publisher.pem -noout -fingerprint -sha256 | sed 's/.*=//' >publisher.sha256
export ORVALEN_SIGNED_DIR="Z:$work"
export ORVALEN_PUBLISHER_SHA256="$(cat publisher.sha256)"

# Untrusted root: everything is refused.
wine "$exe" --test-case-exclude='*trusted root*'

# With the test root trusted. Wine rebuilds its root store from the host's certificate bundle in every
# process, so the root cannot be added to the prefix: the check runs in a private mount namespace where the
# bundle Wine reads carries the test root too (root only, as CI runs; skipped otherwise).
bundle=/etc/ssl/certs/ca-certificates.crt
if [ "$(id -u)" = 0 ] && [ -f "$bundle" ] && command -v unshare >/dev/null; then
    cat "$bundle" test-root.pem >trusted-bundle.crt
    ORVALEN_TEST_ROOT_TRUSTED=1 unshare -m sh -c 'mount --bind "$1" "$2" && exec wine "$3" --test-case="*trusted root*"' \
        sh "$work/trusted-bundle.crt" "$bundle" "$exe"
else
    echo "signature-fixtures.sh: not root: the checks under a trusted root are skipped"
fi
