#!/usr/bin/env bash
# The program's window fits a 1366 × 768 screen at 125 % under a window manager: once the manager has
# framed it, no part of it lies below or above the screen. Run inside with-xvfb.sh (1366x768) with
# ORVALEN_PROGRAM set.
set -euo pipefail
home="$(mktemp -d)"
openbox_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.25 QT_ACCESSIBILITY=0

openbox --sm-disable >"$home/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

"$ORVALEN_PROGRAM" >"$home/program.log" 2>&1 &
app_pid=$!

screen_height="$(xwininfo -root | awk '/Height:/ {print $2}')"
last=""
for _ in $(seq 300); do
  id="$(xdotool search --onlyvisible --name '^Orvalen$' 2>/dev/null | tail -1 || true)"
  if [ -n "$id" ]; then
    info="$(xwininfo -id "$id" 2>/dev/null || true)"
    y="$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")"
    h="$(awk '/^ *Height:/ {print $2}' <<<"$info")"
    # Left, right, top, bottom: set by the manager once it has framed the window.
    extents="$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')"
    if [ -n "$y" ] && [ -n "$h" ] && [ "$h" -gt 100 ] && [ -n "$extents" ]; then
      IFS=, read -r _ _ top bottom <<<"$extents"
      last="client from y=$y, $h px high, frame $top above and $bottom below, on a screen $screen_height px high"
      if [ $((y - top)) -ge 0 ] && [ $((y + h + bottom)) -le "$screen_height" ]; then
        echo "fits: $last"
        exit 0
      fi
    fi
  fi
  sleep 0.1
done
echo "the window does not fit the screen: ${last:-never shown}" >&2
cat "$home/program.log" >&2
exit 1
