#!/usr/bin/env bash
# Every Windows program and library (each file that starts with "MZ") under the given folders or files
# carries a valid Authenticode signature by the build's own certificate: one that holds under ROOT and
# whose signer is the first certificate of CHAIN (not merely someone the root vouches for).
#   check-signatures.sh ROOT CHAIN PATH...
# Prints how many it checked; names every file that fails, and exits 1.
set -euo pipefail
root=$1
chain=$2
shift 2
serial=$(openssl x509 -in "$chain" -noout -serial | sed 's/^serial=//' | tr 'a-f' 'A-F')
[ -n "$serial" ] || { echo "check-signatures.sh: no certificate in $chain" >&2; exit 1; }
checked=0
bad=()
while IFS= read -r -d '' file; do
    [ "$(head -c 2 "$file" | tr -d '\000')" = MZ ] || continue
    checked=$((checked + 1))
    out=$(osslsigncode verify -CAfile "$root" -in "$file" 2>&1) || { bad+=("$file (no valid signature)"); continue; }
    signer=$(printf '%s\n' "$out" | sed -n 's/^[[:space:]]*Serial : //p' | head -1 | tr 'a-f' 'A-F')
    [ "$signer" = "$serial" ] || bad+=("$file (signed by another certificate, serial $signer)")
done < <(find "$@" -type f -print0)
if [ "${#bad[@]}" -gt 0 ]; then
    printf 'not signed by the build: %s\n' "${bad[@]}" >&2
    exit 1
fi
[ "$checked" -gt 0 ] || { echo "check-signatures.sh: no programs or libraries in $*" >&2; exit 1; }
echo "$checked programs and libraries signed by the build's certificate"
