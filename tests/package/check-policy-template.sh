#!/usr/bin/env bash
# The Group Policy template passes its check, and the check finds each kind of fault in a spoilt copy.
#   check-policy-template.sh SOURCE_DIR
set -euo pipefail
src=$1
check=$src/packaging/windows/check-policy-template.py
admx=$src/packaging/windows/Orvalen.admx
adml=$src/packaging/windows/en-US/Orvalen.adml
settings=$src/app/core/settings.cpp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$check" "$admx" "$adml" "$settings"

# spoil FILE FROM TO EXPECTED: the check of the copy with FROM replaced by TO fails, saying EXPECTED.
spoil() {
    local which=$1 from=$2 to=$3 expected=$4
    cp "$admx" "$work/t.admx"
    cp "$adml" "$work/t.adml"
    python3 - "$work/t.$which" "$from" "$to" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding="utf-8").read()
assert old in text, f"nothing to spoil: {old}"
open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))
PY
    if python3 "$check" "$work/t.admx" "$work/t.adml" "$settings" >"$work/out" 2>&1; then
        echo "FAIL: a template with '$to' for '$from' passed" >&2
        exit 1
    fi
    grep -qF "$expected" "$work/out" || { echo "FAIL: for '$to' expected '$expected', got:" >&2; cat "$work/out" >&2; exit 1; }
}
spoil admx '<policies>' '<policies' 'not well-formed'
spoil admx 'key="Software\Policies\Orvalen" valueName="DisableUpdates"' 'key="Software\Orvalen" valueName="DisableUpdates"' 'is not Software\Policies\Orvalen'
spoil admx 'valueName="StartAtLogin"' 'valueName="StartAtLogon"' 'the program reads no number of that name'
spoil admx 'valueName="ServiceUrl"' 'valueName="ServiceURL"' 'the program reads no text of that name'
spoil adml '<string id="WebsiteUrl">' '<string id="WebsiteURL">' 'string WebsiteUrl is not in the ADML'
spoil adml '<presentation id="ServiceUrl">' '<presentation id="Service">' 'presentation $(presentation.ServiceUrl) is not in the ADML'
spoil adml '<textBox refId="WebsiteUrl">' '<textBox refId="Website">' 'presentation control Website names no element'
spoil admx 'class="Both" displayName="$(string.DisableUpdates)"' 'class="Computer" displayName="$(string.DisableUpdates)"' "class 'Computer'"
spoil admx '<parentCategory ref="Orvalen"/>
      <supportedOn ref="SUPPORTED_Orvalen_1_0_3"/>' '<supportedOn ref="SUPPORTED_Orvalen_1_0_3"/>
      <parentCategory ref="Orvalen"/>' 'out of the schema'
spoil admx '<decimal value="0"/>' '<decimal value="2"/>' 'reads 0 as off'
spoil admx 'xmlns="http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"' 'xmlns="http://example.com/policy"' 'outside the PolicyDefinitions namespace'
echo "policy template: every spoilt copy was caught"
