#!/usr/bin/env bash
# Runs one test program under its own headless sway (a wlroots compositor), which stops with it. sway
# refuses to run as root, so under root it runs as the unprivileged "nobody"; the test stays root and
# reaches the compositor's socket in a runtime folder of the run's own, so no socket name is shared with
# anyone. Exits 77 (skipped) with the reason when sway is not installed.
set -euo pipefail
if ! command -v sway >/dev/null; then
  echo "skipped: sway is not installed (Debian package sway)" >&2
  exit 77
fi
tmp="$(mktemp -d)"
chmod 755 "$tmp"
mkdir -m 700 "$tmp/run"
printf 'output HEADLESS-1 resolution 1024x768\nseat seat0 fallback true\n' >"$tmp/config"
chmod 644 "$tmp/config"
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$tmp/run"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp/run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman "${as_user[@]}" sway -c "$tmp/config" >"$tmp/sway.log" 2>&1 &
sway=$!
cleanup() {
  kill "$sway" 2>/dev/null || true
  wait "$sway" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

socket=""
for _ in $(seq 200); do
  socket="$(find "$tmp/run" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n1)"
  if [ -n "$socket" ]; then break; fi
  if ! kill -0 "$sway" 2>/dev/null; then cat "$tmp/sway.log" >&2; echo "sway did not start" >&2; exit 1; fi
  sleep 0.05
done
if [ -z "$socket" ]; then cat "$tmp/sway.log" >&2; echo "sway made no socket" >&2; exit 1; fi
export XDG_RUNTIME_DIR="$tmp/run" WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
export SWAYSOCK
SWAYSOCK="$(find "$tmp/run" -maxdepth 1 -type s -name 'sway-ipc.*' -printf '%p\n' | head -n1)"
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
status=0
"$@" || status=$?
if [ $status != 0 ]; then tail -n 20 "$tmp/sway.log" >&2; fi
exit $status
