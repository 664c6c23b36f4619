#!/usr/bin/env bash
# Runs the built Orvalen program for MINUTES (default 60) on a virtual display against the development
# service, signed in and tracking, and samples its memory and CPU every 10 s into a CSV and a plot (PNG).
#
#   bash scripts/soak.sh [MINUTES]
#
# Needs a build (bash scripts/build.sh). Writes build/soak/soak.csv and build/soak/soak.png (or the folder
# in ORVALEN_SOAK_DIR) and prints a summary. The program and service come from build/linux unless
# ORVALEN_PROGRAM and ORVALEN_DEVSERVER name others.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
  minutes="${1:-60}"
  case "$minutes" in '' | *[!0-9]*) echo "usage: soak.sh [MINUTES]" >&2; exit 2 ;; esac
  export ORVALEN_PROGRAM="${ORVALEN_PROGRAM:-$root/build/linux/host/Orvalen}"
  export ORVALEN_DEVSERVER="${ORVALEN_DEVSERVER:-$root/build/linux/devserver/orvalen-devserver}"
  export ORVALEN_SOAK_DIR="${ORVALEN_SOAK_DIR:-$root/build/soak}"
  for binary in "$ORVALEN_PROGRAM" "$ORVALEN_DEVSERVER"; do
    [ -x "$binary" ] || { echo "$binary is missing: build first (bash scripts/build.sh)" >&2; exit 1; }
  done
  mkdir -p "$ORVALEN_SOAK_DIR"
  # A private keyring (the sign-in token) around a private display.
  exec bash "$root/tests/linux/with-keyring.sh" bash "$root/tests/linux/with-xvfb.sh" bash "$0" --inside "$minutes"
fi
minutes="$2"
out="$ORVALEN_SOAK_DIR"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

email=demo@acme.test password=orvalen-demo token=soak-admin-token
"$ORVALEN_DEVSERVER" --host 127.0.0.1 --port 0 --data "$work/service" --admin-token "$token" \
  --timezone UTC >"$work/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q '^listening on ' "$work/service.log" && break; sleep 0.05; done
url="$(sed -n 's/^listening on //p' "$work/service.log" | head -1)"
[ -n "$url" ] || { cat "$work/service.log" >&2; echo "the service did not start" >&2; exit 1; }
admin() { curl -fsS -H "Authorization: Bearer $token" "$url$1"; }

XDG_DATA_HOME="$work/data" ORVALEN_SERVICE_URL="$url" ORVALEN_WEBSITE_URL="$url" QT_QPA_PLATFORM=xcb \
  "$ORVALEN_PROGRAM" >"$work/program.log" 2>&1 &
program=$!
pids+=("$program")

# Sign in with the keyboard, as a person would: the email field has the focus, Enter moves on and submits.
window=""
for _ in $(seq 200); do
  window="$(xdotool search --onlyvisible --name '^Orvalen$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { cat "$work/program.log" >&2; echo "the window did not show" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool type --delay 20 "$email"
xdotool key Return
xdotool type --delay 20 "$password"
xdotool key Return
for _ in $(seq 200); do admin /admin/received | grep -q '"register"' && break; sleep 0.1; done
# Ctrl+Alt+S starts the timer (and so clocks in).
sleep 1
xdotool key ctrl+alt+s
for _ in $(seq 100); do admin "/admin/state?email=$email" | grep -q '"running":{' && break; sleep 0.1; done
admin "/admin/state?email=$email" | grep -q '"running":{' ||
  { cat "$work/program.log" >&2; echo "the timer did not start" >&2; exit 1; }
echo "signed in and tracking; sampling every 10 s for $minutes min"

# Memory from /proc/PID/status, CPU time from /proc/PID/stat (fields 14 and 15, in clock ticks).
hz="$(getconf CLK_TCK)"
csv="$out/soak.csv"
echo "seconds,rss_kb,hwm_kb,threads,fds,cpu_seconds,cpu_percent" >"$csv"
started=$(date +%s%N)
last_ticks="" last_ns=""
samples=$((minutes * 6))
for ((i = 0; i <= samples; i++)); do
  pause_ms=$(((started + i * 10000000000 - $(date +%s%N)) / 1000000))
  if [ "$pause_ms" -gt 0 ]; then sleep "$((pause_ms / 1000)).$(printf %03d $((pause_ms % 1000)))"; fi
  kill -0 "$program" 2>/dev/null || { cat "$work/program.log" >&2; echo "the program ended" >&2; exit 1; }
  now=$(date +%s%N)
  read -r rss hwm threads < <(awk '/^VmRSS:/ {r = $2} /^VmHWM:/ {h = $2} /^Threads:/ {t = $2}
    END {print r, h, t}' "/proc/$program/status")
  fds="$(find "/proc/$program/fd" -mindepth 1 -maxdepth 1 | wc -l)"
  # The command name may hold spaces: count the fields after its closing parenthesis.
  ticks="$(sed 's/^.*) //' "/proc/$program/stat" | awk '{print $12 + $13}')"
  awk -v t=$((now - started)) -v rss="$rss" -v hwm="$hwm" -v th="$threads" -v fds="$fds" -v ticks="$ticks" \
    -v hz="$hz" -v lt="$last_ticks" -v ln="$last_ns" -v now="$now" 'BEGIN {
      percent = lt == "" ? "" : sprintf("%.3f", (ticks - lt) / hz * 100 / ((now - ln) / 1e9))
      printf "%.1f,%d,%d,%d,%d,%.2f,%s\n", t / 1e9, rss, hwm, th, fds, ticks / hz, percent
    }' >>"$csv"
  last_ticks="$ticks" last_ns="$now"
done

# The plot: resident memory and CPU over time.
gnuplot <<EOF
set terminal pngcairo size 1000,700 font "DejaVu Sans,10"
set output "$out/soak.png"
set datafile separator ","
set multiplot layout 2,1 title "Orvalen, signed in and tracking: $minutes min, a sample every 10 s"
set xlabel "minutes"
set ylabel "resident memory (MB)"
set grid
plot "$csv" every ::1 using (\$1/60):(\$2/1024) with lines lw 2 title "VmRSS"
set ylabel "CPU (% of one core)"
set yrange [0:*]
plot "$csv" every ::2 using (\$1/60):7 with linespoints pt 7 ps 0.4 title "CPU over each 10 s"
unset multiplot
EOF

# Summary: the first minute is the warm-up.
awk -F, -v minutes="$minutes" 'NR == 1 { next }
  { n++; rss[n] = $2; if ($2 > max) max = $2; fds[n] = $5; if ($7 != "") { cpu += $7; m++ } t = $1; total = $6 }
  END {
    warm = n > 7 ? 7 : 1
    printf "samples %d over %.1f min\n", n, t / 60
    printf "resident memory: %d kB after the first minute, %d kB at the end (growth %+d kB), peak %d kB\n", rss[warm], rss[n], rss[n] - rss[warm], max
    printf "open descriptors: %d at the start, %d at the end\n", fds[1], fds[n]
    printf "CPU: %.2f s in all, mean %.3f %% of one core\n", total, m ? cpu / m : 0
  }' "$csv"
echo "CSV: $csv"
echo "plot: $out/soak.png"
