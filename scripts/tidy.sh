#!/usr/bin/env bash
# clang-tidy (.clang-tidy) on the C++ files this branch changes against its merge base with main, or on
# every file with --all. It takes the compile commands of the sanitizer tree, which scripts/test.sh builds
# first (its generated sources must exist); the Windows-only files are not in that tree and are skipped.
#   scripts/tidy.sh [--all] [--base REV]
set -euo pipefail
cd "$(dirname "$0")/.."

all=0 base=main
while [ $# -gt 0 ]; do
  case $1 in
    --all) all=1 ;;
    --base) base=$2; shift ;;
    *) echo "usage: $0 [--all] [--base REV]" >&2; exit 2 ;;
  esac
  shift
done

tree=build/sanitize
if [ ! -f $tree/compile_commands.json ]; then
  echo "tidy: no $tree/compile_commands.json (build the sanitizer tree first)" >&2
  exit 2
fi
if ! tidy=$(command -v clang-tidy-14 || command -v clang-tidy); then
  echo "tidy: clang-tidy is not installed (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# The same commands without the precompiled headers: clang-tidy would have to load each one, and the
# sources include what they use anyway.
mkdir -p build/tidy
python3 - "$tree/compile_commands.json" build/tidy/compile_commands.json <<'PY'
import json, shlex, sys
entries = json.load(open(sys.argv[1]))
for e in entries:
    args = shlex.split(e["command"])
    kept, i = [], 0
    while i < len(args):
        if args[i] == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include-pch", "-include"):
            i += 4
            continue
        if args[i] == "-Xclang" and i + 1 < len(args) and args[i + 1] == "-fno-pch-timestamp":
            i += 2
            continue
        if args[i] == "-Winvalid-pch":
            i += 1
            continue
        kept.append(args[i])
        i += 1
    e["command"] = shlex.join(kept)
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY

# The translation units to check: changed sources, and for a changed header the source of the same name.
mapfile -t known < <(python3 -c "
import json, os, sys
for e in json.load(open('build/tidy/compile_commands.json')):
    f = os.path.relpath(e['file'])
    if not f.startswith(('build/', '../')):  # not the code generator's sources
        print(f)" | sort -u)
if [ $all = 1 ]; then
  units=("${known[@]}")
else
  if ! merge_base=$(git merge-base HEAD "$base" 2>/dev/null); then
    echo "tidy: no merge base with $base (name one with --base, or check everything with --all)" >&2
    exit 2
  fi
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$merge_base" -- '*.cpp' '*.h' | sort -u)
  units=()
  for f in "${changed[@]}"; do
    case $f in
      *.h) source=${f%.h}.cpp ;;
      *) source=$f ;;
    esac
    for k in "${known[@]}"; do
      if [ "$k" = "$source" ]; then units+=("$k"); break; fi
    done
  done
fi
if [ ${#units[@]} -eq 0 ]; then
  echo "tidy: no changed file to check"
  exit 0
fi
echo "tidy: ${#units[@]} files"
status=0
printf '%s\n' "${units[@]}" | sort -u |
  xargs -P "$(nproc)" -n 1 "$tidy" -p build/tidy --quiet --extra-arg=-Wno-error 2>/dev/null || status=1
if [ $status != 0 ]; then echo "tidy: findings above (see .clang-tidy)"; fi
exit $status
