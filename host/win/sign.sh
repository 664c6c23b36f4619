#!/usr/bin/env bash
# Signs a Windows program or installer in place with Authenticode (osslsigncode):
#   sign.sh CHAIN.pem KEY.pem FILE [TIMESTAMP_URL]
# CHAIN: the code-signing certificate followed by its intermediates. KEY: its private key, which never
# lives in the repository (CI: a test key made in the build tree; releases: the company's key, kept
# outside). TIMESTAMP_URL: an RFC 3161 server, for releases, so the signature outlives the certificate.
set -euo pipefail
chain=$1
key=$2
file=$3
timestamp=${4:-}
args=(sign -certs "$chain" -key "$key" -h sha256 -n "Orvalen" -i "https://orvalen.example" -in "$file"
      -out "$file.signed")
[ -n "$timestamp" ] && args+=(-ts "$timestamp")
rm -f "$file.signed"
osslsigncode "${args[@]}" >/dev/null
mv -f "$file.signed" "$file"
