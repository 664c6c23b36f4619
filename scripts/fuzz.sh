#!/usr/bin/env bash
# Runs every fuzz target of the sanitize build in turn for a fixed time, each on a working copy of its seed
# corpus (tests/fuzz/corpus/<target>), and prints executions and findings per target. Crashing inputs are
# kept in build/fuzz/findings/<target>/; copy each into tests/fuzz/regressions/<target>/ once it is mended.
#
#   bash scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]
#
# Default: an hour per target, every target. Build first: cmake --preset sanitize && cmake --build --preset sanitize
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
shift || true
bin=$root/build/sanitize/tests/fuzz
work=$root/build/fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -name 'fuzz_*' -executable -printf '%f\n' | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $bin: build the sanitize preset first" >&2
  exit 2
fi

export LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
for t in "${targets[@]}"; do
  corpus=$work/corpus/$t findings=$work/findings/$t
  mkdir -p "$corpus" "$findings"
  seeds=$root/tests/fuzz/corpus/$t
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  args=(-max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1)
  log=$work/$t.log
  if nice "$bin/$t" "${args[@]}" "$corpus" >"$log" 2>&1; then result=ok; else result=FAILED status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$t: ${runs:-?} executions in ${seconds} s, $(ls "$findings" | wc -l) findings, $result (log: ${log#$root/})"
  [ $result = ok ] || grep -m1 -A12 'ERROR:\|runtime error' "$log" || true
done
exit $status
