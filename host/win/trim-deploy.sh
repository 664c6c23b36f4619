#!/usr/bin/env bash
# Trims the deployable folder to what the program loads, stripped:  trim-deploy.sh FOLDER OBJDUMP STRIP
# - plugins the program never loads: the Vista style (the program draws with Fusion, built into Qt
#   Widgets), the certificate-only TLS backend (Schannel does TLS), the GIF reader;
# - DLLs beside the program that neither the program nor a kept plugin imports, directly or through
#   another DLL (Qt6Concurrent: its functions are templates in headers);
# - symbols: the compiler's runtime DLLs come unstripped (libstdc++-6.dll alone is 24 MB).
set -euo pipefail
folder=$1
objdump=$2
strip=$3
cd "$folder"

rm -rf styles
rm -f tls/qcertonlybackend.dll imageformats/qgif.dll
for d in styles tls imageformats iconengines networkinformation; do
    [ -d "$d" ] && rmdir --ignore-fail-on-non-empty "$d"
done

imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'; }
declare -A present=() needed=()
for dll in *.dll; do present[$(echo "$dll" | tr 'A-Z' 'a-z')]=$dll; done
queue=(Orvalen.exe)
while IFS= read -r plugin; do queue+=("$plugin"); done < <(find . -mindepth 2 -name '*.dll')
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for name in $(imports "$file"); do
        if [ -n "${present[$name]:-}" ] && [ -z "${needed[$name]:-}" ]; then
            needed[$name]=1
            queue+=("${present[$name]}")
        fi
    done
done
for name in "${!present[@]}"; do
    if [ -z "${needed[$name]:-}" ]; then
        echo "trim-deploy: ${present[$name]} is imported by nothing; not shipped"
        rm -f "${present[$name]}"
    fi
done

find . \( -name '*.dll' -o -name '*.exe' \) -exec "$strip" --strip-unneeded {} +
