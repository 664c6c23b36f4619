#!/bin/sh
# Lists a deployable folder for the installer, at installer build time (run by makensis):
#   nsis-file-list.sh SOURCE_DIR FILES_NSH MANIFEST
# FILES_NSH: one InstallFile per file, in folder order, for the install section.
# MANIFEST:  what the installer puts in the folder, as paths relative to it with backslashes: the files,
#            then the folders deepest first (with a trailing backslash). The installer keeps it beside the
#            program; the next installer and the uninstaller remove exactly what it lists.
set -eu
src=$1
nsh=$2
manifest=$3
[ -d "$src" ] || { echo "nsis-file-list.sh: no folder $src" >&2; exit 1; }
cd "$src"
# Names that NSIS would read as variables or quotes are not shipped.
if find . -name '*[$"`]*' | grep -q .; then
    echo "nsis-file-list.sh: a file name in $src holds \$, \" or \`" >&2
    exit 1
fi
: >"$nsh"
: >"$manifest"
find . -type f | LC_ALL=C sort | while IFS= read -r path; do
    rel=${path#./}
    dir=$(dirname "$rel")
    if [ "$dir" = . ]; then out='$INSTDIR'; else out="\$INSTDIR\\$(printf '%s' "$dir" | tr / '\\')"; fi
    printf '!insertmacro InstallFile "%s" "%s"\n' "$out" "$src/$rel" >>"$nsh"
    printf '%s\r\n' "$(printf '%s' "$rel" | tr / '\\')" >>"$manifest"
done
find . -mindepth 1 -type d | awk '{ print gsub("/", "/") "\t" $0 }' | LC_ALL=C sort -t "$(printf '\t')" -k1,1nr -k2r |
    cut -f2 | while IFS= read -r path; do
    printf '%s\\\r\n' "$(printf '%s' "${path#./}" | tr / '\\')" >>"$manifest"
done
