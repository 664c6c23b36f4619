#!/usr/bin/env python3
"""Checks the Group Policy template (Orvalen.admx and en-US/Orvalen.adml) by the ADMX schema's rules.

    check-policy-template.py ADMX ADML SETTINGS_SOURCE          check; prints what is wrong, exits 1
    check-policy-template.py ADMX ADML SETTINGS_SOURCE --values  also print, per policy: name, classes,
                                                                 key, value name, REG_SZ or REG_DWORD, and
                                                                 the value an enabled policy writes

Checked: both files are well-formed XML in the PolicyDefinitions namespace with the root, attributes and
child order the schema asks for; every $(string.x) and $(presentation.x) the template uses exists in the
resource file, every presentation's control names an element of its policy, and no id is defined twice;
every category and supportedOn reference exists; every policy writes under Software\\Policies\\Orvalen, in
a value the program reads (SETTINGS_SOURCE, the program's settings code, names each one) as the type it
reads it as. Debian has no copy of Microsoft's schema file, so the rules are kept here.
"""
import re
import sys
import xml.etree.ElementTree as ET

NS = "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"
KEY = "Software\\Policies\\Orvalen"
# What the program reads under the policy keys, and how (app/core/settings.cpp).
READ = {"ServiceUrl": "text", "WebsiteUrl": "text", "DisableUpdates": "number", "StartAtLogin": "number"}
# The schema's order of a policy's children (PolicyDefinition), of the root's, and of a category's.
POLICY_ORDER = ["parentCategory", "seeAlso", "keywords", "supportedOn", "enabledValue", "disabledValue",
                "enabledList", "disabledList", "elements", "annotation"]
ROOT_ORDER = ["policyNamespaces", "supersededAdm", "annotation", "resources", "supportedOn", "categories",
              "policies"]
RESOURCES_ROOT_ORDER = ["displayName", "description", "annotation", "resources"]
CLASSES = {"Machine", "User", "Both"}
ELEMENT_CONTROLS = {"text": {"textBox", "comboBox"}, "decimal": {"decimalTextBox"}, "boolean": {"checkBox"},
                    "enum": {"dropdownList"}, "list": {"listBox"}, "multiText": {"multiTextBox"}}

problems = []


def local(tag):
    if not tag.startswith("{" + NS + "}"):
        problems.append(f"element {tag} is outside the PolicyDefinitions namespace")
        return tag.split("}")[-1]
    return tag[len(NS) + 2:]


def in_order(parent, order, what):
    seen = [local(child.tag) for child in parent]
    for name in seen:
        if name not in order:
            problems.append(f"{what}: <{name}> is not allowed here")
    ranks = [order.index(n) for n in seen if n in order]
    if ranks != sorted(ranks):
        problems.append(f"{what}: children out of the schema's order: {', '.join(seen)}")


def parse(path):
    try:
        return ET.parse(path).getroot()
    except ET.ParseError as e:
        problems.append(f"{path}: not well-formed XML: {e}")
        return None


def ref(text, kind):
    m = re.fullmatch(r"\$\(" + kind + r"\.([A-Za-z0-9_]+)\)", text or "")
    return m.group(1) if m else None


def check(admx_path, adml_path, source_path):
    admx, adml = parse(admx_path), parse(adml_path)
    if admx is None or adml is None:
        return []
    source = open(source_path, encoding="utf-8").read()

    # The resource file: its strings and presentations.
    if local(adml.tag) != "policyDefinitionResources":
        problems.append("the ADML's root is not policyDefinitionResources")
    for attr in ("revision", "schemaVersion"):
        if not adml.get(attr):
            problems.append(f"the ADML lacks {attr}")
    in_order(adml, RESOURCES_ROOT_ORDER, "policyDefinitionResources")
    strings, presentations = {}, {}
    for table, name, into in (("stringTable", "string", strings), ("presentationTable", "presentation", presentations)):
        for item in adml.iter(f"{{{NS}}}{name}"):
            sid = item.get("id")
            if not sid:
                problems.append(f"a <{name}> without id")
            elif sid in into:
                problems.append(f"{name} {sid} is defined twice")
            into[sid] = item
    for sid, item in strings.items():
        if not (item.text or "").strip():
            problems.append(f"string {sid} is empty")

    def string(text, what):
        sid = ref(text, "string")
        if sid is None:
            problems.append(f"{what}: '{text}' is not a $(string.…) reference")
        elif sid not in strings:
            problems.append(f"{what}: string {sid} is not in the ADML")

    # The template.
    if local(admx.tag) != "policyDefinitions":
        problems.append("the ADMX's root is not policyDefinitions")
    for attr in ("revision", "schemaVersion"):
        if not admx.get(attr):
            problems.append(f"the ADMX lacks {attr}")
    in_order(admx, ROOT_ORDER, "policyDefinitions")
    target = admx.find(f"{{{NS}}}policyNamespaces/{{{NS}}}target")
    if target is None or not target.get("prefix") or not target.get("namespace"):
        problems.append("policyNamespaces has no target with prefix and namespace")
    if admx.find(f"{{{NS}}}resources") is None:
        problems.append("the ADMX has no <resources minRequiredRevision=…>")
    supported = set()
    for d in admx.iter(f"{{{NS}}}definition"):
        supported.add(d.get("name"))
        string(d.get("displayName"), f"supportedOn {d.get('name')}")
    categories = set()
    for c in admx.iter(f"{{{NS}}}category"):
        categories.add(c.get("name"))
        string(c.get("displayName"), f"category {c.get('name')}")
        if c.get("explainText"):
            string(c.get("explainText"), f"category {c.get('name')}")
    if "Orvalen" not in categories:
        problems.append("there is no category Orvalen")

    values, names = [], set()
    for p in admx.iter(f"{{{NS}}}policy"):
        name = p.get("name")
        what = f"policy {name}"
        if name in names:
            problems.append(f"{what} is defined twice")
        names.add(name)
        in_order(p, POLICY_ORDER, what)
        if p.get("class") not in CLASSES:
            problems.append(f"{what}: class '{p.get('class')}' is none of {sorted(CLASSES)}")
        string(p.get("displayName"), what)
        string(p.get("explainText"), what)
        parent = p.find(f"{{{NS}}}parentCategory")
        if parent is None or parent.get("ref") not in categories:
            problems.append(f"{what}: no parentCategory of a defined category")
        on = p.find(f"{{{NS}}}supportedOn")
        if on is not None and on.get("ref") not in supported:
            problems.append(f"{what}: supportedOn {on.get('ref')} is not defined")
        if (p.get("key") or "").lower() != KEY.lower():
            problems.append(f"{what}: key '{p.get('key')}' is not {KEY}, where the program reads")

        elements = p.find(f"{{{NS}}}elements")
        controls = {}
        if elements is not None:
            for e in elements:
                kind = local(e.tag)
                if not e.get("id"):
                    problems.append(f"{what}: <{kind}> without id")
                controls[e.get("id")] = kind
                if e.get("key") and e.get("key").lower() != KEY.lower():
                    problems.append(f"{what}: element {e.get('id')} writes under another key")
                if kind == "text":
                    values.append((name, p.get("class"), KEY, e.get("valueName"), "text", None))
                else:
                    problems.append(f"{what}: the program reads no <{kind}> element")
        if p.get("presentation"):
            pid = ref(p.get("presentation"), "presentation")
            if pid is None or pid not in presentations:
                problems.append(f"{what}: presentation {p.get('presentation')} is not in the ADML")
            else:
                for control in presentations[pid]:
                    refid = control.get("refId")
                    ctag = local(control.tag)
                    if refid is None:
                        continue
                    if refid not in controls:
                        problems.append(f"{what}: presentation control {refid} names no element")
                    elif ctag not in ELEMENT_CONTROLS.get(controls[refid], set()):
                        problems.append(f"{what}: <{ctag}> cannot show a <{controls[refid]}> element")
                    else:
                        label = control.find(f"{{{NS}}}label")
                        if label is None or not (label.text or "").strip():
                            problems.append(f"{what}: control {refid} has no label")
        elif controls:
            problems.append(f"{what}: elements without a presentation")

        if p.get("valueName"):
            on_value = p.find(f"{{{NS}}}enabledValue/{{{NS}}}decimal")
            off_value = p.find(f"{{{NS}}}disabledValue/{{{NS}}}decimal")
            if on_value is None or off_value is None:
                problems.append(f"{what}: a switch needs decimal enabled and disabled values")
            else:
                values.append((name, p.get("class"), KEY, p.get("valueName"), "number", on_value.get("value")))
                if on_value.get("value") == "0" or off_value.get("value") != "0":
                    problems.append(f"{what}: the program reads 0 as off and any other number as on")

    for _, _, _, value_name, kind, _ in values:
        if READ.get(value_name) != kind:
            problems.append(f"value {value_name}: the program reads no {kind} of that name")
        elif f'"{value_name}"' not in source:
            problems.append(f"value {value_name}: {source_path} does not read it")
    for value_name in READ:
        if value_name not in {v[3] for v in values}:
            problems.append(f"value {value_name}: the program reads it but no policy sets it")
    return values


def main():
    args = [a for a in sys.argv[1:] if a != "--values"]
    if len(args) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    values = check(*args)
    if problems:
        for p in problems:
            print(f"policy template: {p}", file=sys.stderr)
        return 1
    if "--values" in sys.argv:
        for name, classes, key, value_name, kind, enabled in values:
            reg = "REG_SZ" if kind == "text" else "REG_DWORD"
            print("\t".join([name, classes, key, value_name, reg, enabled or ""]))
    else:
        print(f"policy template: {len(values)} policies, all as the program reads them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
