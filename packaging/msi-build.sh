#!/usr/bin/env bash
# Builds the machine-wide MSI from a deployable folder with wixl (Debian's msitools):
#   msi-build.sh VERSION DEPLOY_DIR OUT.msi
# The folder's files become one component each (wixl-heat); packaging/orvalen.wxs holds the rest. wixl
# cannot write component conditions or 64-bit components, so those are set in the built package's
# tables afterwards (msibuild).
set -euo pipefail
version=$1
deploy=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$deploy/Orvalen.exe" ] || { echo "msi-build.sh: no Orvalen.exe in $deploy" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

# wixl reads the sources relative to the working folder.
cd "$(dirname "$deploy")"
name=$(basename "$deploy")
find "$name" -type f | LC_ALL=C sort |
    wixl-heat --prefix "$name/" --directory-ref INSTALLDIR --component-group ProgramFiles --var var.SourceDir \
        >"$work/files.wxs"
wixl -a x64 -D "Version=$version" -D "SourceDir=$name" -o "$work/orvalen.msi" "$here/orvalen.wxs" "$work/files.wxs"

query() { msibuild "$work/orvalen.msi" -q "$1" || { echo "msi-build.sh: failed: $1" >&2; exit 1; }; }
# Every component in the 64-bit views of the file system and the registry (the program reads its
# settings from the 64-bit view); 4 marks a registry key path.
query "UPDATE Component SET Attributes = 260 WHERE Attributes = 4"
query "UPDATE Component SET Attributes = 256 WHERE Attributes = 0"
# The settings are written only when given.
query "UPDATE Component SET Condition = 'SERVICEURL' WHERE Component = 'InstalledServiceUrl'"
query "UPDATE Component SET Condition = 'WEBSITEURL' WHERE Component = 'InstalledWebsiteUrl'"
query "UPDATE Component SET Condition = 'STARTATLOGIN = \"1\"' WHERE Component = 'StartAtLoginForAll'"
# The settings of an earlier package, read from the 64-bit registry (raw, 2, plus 16), are taken when the
# command line does not give them; STARTATLOGIN=0 still turns start at login off.
query "UPDATE RegLocator SET Type = 18 WHERE Type = 2"
restore() { # action property condition value
    query "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('$1', 51, '$2', '$4')"
    query "INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('$1', '$3', $5)"
    query "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('$1', '$3', $5)"
}
restore KeepServiceUrl SERVICEURL 'NOT SERVICEURL AND SAVEDSERVICEURL' '[SAVEDSERVICEURL]' 51
restore KeepWebsiteUrl WEBSITEURL 'NOT WEBSITEURL AND SAVEDWEBSITEURL' '[SAVEDWEBSITEURL]' 52
restore KeepStartAtLogin STARTATLOGIN 'NOT STARTATLOGIN AND SAVEDSTARTATLOGIN' 1 53
# Given on the command line of a per-machine install, they must reach the part that writes the registry.
query "UPDATE Property SET Value = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;SERVICEURL;WEBSITEURL;STARTATLOGIN;SAVEDSERVICEURL;SAVEDWEBSITEURL;SAVEDSTARTATLOGIN' WHERE Property = 'SecureCustomProperties'"
# A package of the same version replaces the installed one too (a rebuilt package gets a new product
# code, and would otherwise install beside it).
# (Attributes is part of the Upgrade table's key: the row is replaced.)
query "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'"
upgrade_code=$(msiinfo export "$work/orvalen.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')
query "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES \
('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
mv -f "$work/orvalen.msi" "$out_abs"
