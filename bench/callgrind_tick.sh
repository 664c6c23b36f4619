#!/usr/bin/env bash
# Instructions per tracking tick, counted by callgrind over the tick loop of bench_tick only.
# Usage: bench/callgrind_tick.sh [build/linux/bench/bench_tick] [ticks]
set -euo pipefail
bin=${1:-build/linux/bench/bench_tick}
ticks=${2:-36000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for trace in office worst; do
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/$trace" \
    "$bin" "$trace" "$ticks" >"$out/$trace.txt" 2>&1
  ir=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out/$trace")
  echo "$trace: $((ir / ticks)) instructions per tick ($ir over $ticks ticks)"
done
