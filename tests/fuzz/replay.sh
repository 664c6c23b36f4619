#!/usr/bin/env bash
# Runs a fuzz target once over every file of the given folders (no fuzzing): the seeds and the inputs
# that once made it fail.
#
#   replay.sh TARGET FOLDER...
set -euo pipefail
target=$1
shift
files=()
for dir in "$@"; do
  [ -d "$dir" ] && while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -type f -print0 | sort -z)
done
if [ ${#files[@]} -eq 0 ]; then
  echo "no inputs in $*" >&2
  exit 1
fi
exec "$target" "${files[@]}"
