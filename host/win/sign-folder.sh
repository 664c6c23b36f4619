#!/usr/bin/env bash
# Signs every Windows program and library (.exe, .dll) of a folder in place, as sign.sh signs one:
#   sign-folder.sh CHAIN.pem KEY.pem FOLDER [TIMESTAMP_URL]
# A code-integrity rule that admits the publisher (WDAC, AppLocker) checks each file a program loads, so
# the Qt libraries and plugins need the signature as much as the program does.
set -euo pipefail
chain=$1
key=$2
folder=$3
timestamp=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
count=0
while IFS= read -r -d '' file; do
    "$here/sign.sh" "$chain" "$key" "$file" "$timestamp"
    count=$((count + 1))
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$count" -gt 0 ] || { echo "sign-folder.sh: nothing to sign in $folder" >&2; exit 1; }
