#!/usr/bin/env bash
# A test code-signing certificate for builds without the company's one:  test-signing-cert.sh FOLDER NAME
# Writes FOLDER/test-root.pem (a root of its own, for the tests to trust), FOLDER/signing-chain.pem and
# FOLDER/signing-key.pem (a certificate for NAME under that root). Made once per build tree; never
# committed, never shipped.
set -euo pipefail
folder=$1
name=$2
mkdir -p "$folder"
cd "$folder"
[ -s signing-chain.pem ] && [ -s signing-key.pem ] && [ -s test-root.pem ] && exit 0
umask 077
quietly() { "$@" >openssl.log 2>&1 || { cat openssl.log >&2; exit 1; }; }
quietly openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout test-root.key -out test-root.pem \
    -subj "/CN=Orvalen Test Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
quietly openssl req -newkey rsa:2048 -nodes -sha256 -keyout signing-key.pem -out signing.csr -subj "/CN=$name/O=$name"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signing.ext
quietly openssl x509 -req -sha256 -days 3650 -in signing.csr -CA test-root.pem -CAkey test-root.key \
    -CAcreateserial -extfile signing.ext -out signing.pem
cat signing.pem test-root.pem >signing-chain.pem
rm -f test-root.key signing.csr signing.ext openssl.log
