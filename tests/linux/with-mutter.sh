#!/usr/bin/env bash
# Runs one test program beside its own headless GNOME compositor (mutter --headless) on a private
# session bus, which stop with it. The runtime folder is the run's own, so the socket name inside it is
# nobody else's. Exits 77 (skipped) with the reason when mutter is not installed.
set -euo pipefail
if ! command -v mutter >/dev/null; then
  echo "skipped: mutter is not installed (Debian package mutter)" >&2
  exit 77
fi
if [ "${ORVALEN_IN_MUTTER_BUS:-}" != 1 ]; then
  tmp="$(mktemp -d)"
  mkdir -m 700 "$tmp/run"
  status=0
  env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp/run" ORVALEN_IN_MUTTER_BUS=1 ORVALEN_MUTTER_TMP="$tmp" \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    dbus-run-session -- bash "$0" "$@" || status=$?
  rm -rf "$tmp"
  exit $status
fi

tmp="$ORVALEN_MUTTER_TMP"
mutter --headless --wayland --no-x11 --virtual-monitor 1024x768 --wayland-display=orvalen-wayland \
  >"$tmp/mutter.log" 2>&1 &
mutter=$!
cleanup() {
  kill "$mutter" 2>/dev/null || true
  wait "$mutter" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 200); do
  if [ -S "$XDG_RUNTIME_DIR/orvalen-wayland" ] &&
    gdbus call --session -d org.gnome.Mutter.IdleMonitor -o /org/gnome/Mutter/IdleMonitor/Core \
      -m org.gnome.Mutter.IdleMonitor.GetIdletime >/dev/null 2>&1; then
    break
  fi
  if ! kill -0 "$mutter" 2>/dev/null; then cat "$tmp/mutter.log" >&2; echo "mutter did not start" >&2; exit 1; fi
  sleep 0.05
done
export WAYLAND_DISPLAY=orvalen-wayland XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
unset DISPLAY
status=0
"$@" || status=$?
if [ $status != 0 ]; then tail -n 20 "$tmp/mutter.log" >&2; fi
exit $status
