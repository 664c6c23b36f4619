#!/usr/bin/env bash
# Runs one test program beside its own headless KDE compositor (kwin_wayland --virtual) on a private
# session bus, which stop with it. kwin_wayland carries a file capability, which a sandbox may refuse to
# honour at exec: then a plain copy of it runs instead (under its own name, which KWin needs). Exits 77
# (skipped) with the reason when kwin_wayland is not installed.
set -euo pipefail
kwin="$(command -v kwin_wayland || true)"
if [ -z "$kwin" ]; then
  echo "skipped: kwin_wayland is not installed (Debian package kwin-wayland)" >&2
  exit 77
fi
if [ "${ORVALEN_IN_KWIN_BUS:-}" != 1 ]; then
  tmp="$(mktemp -d)"
  mkdir -m 700 "$tmp/run"
  status=0
  env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp/run" ORVALEN_IN_KWIN_BUS=1 ORVALEN_KWIN_TMP="$tmp" \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    dbus-run-session -- bash "$0" "$@" || status=$?
  rm -rf "$tmp"
  exit $status
fi

tmp="$ORVALEN_KWIN_TMP"
if ! "$kwin" --version >/dev/null 2>&1; then
  mkdir -p "$tmp/bin"
  cp "$kwin" "$tmp/bin/kwin_wayland"
  kwin="$tmp/bin/kwin_wayland"
fi
"$kwin" --virtual --width 1024 --height 768 --socket orvalen-wayland >"$tmp/kwin.log" 2>&1 &
compositor=$!
cleanup() {
  kill "$compositor" 2>/dev/null || true
  wait "$compositor" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 300); do
  if [ -S "$XDG_RUNTIME_DIR/orvalen-wayland" ]; then break; fi
  if ! kill -0 "$compositor" 2>/dev/null; then cat "$tmp/kwin.log" >&2; echo "kwin did not start" >&2; exit 1; fi
  sleep 0.05
done
if [ ! -S "$XDG_RUNTIME_DIR/orvalen-wayland" ]; then cat "$tmp/kwin.log" >&2; echo "kwin made no socket" >&2; exit 1; fi
export WAYLAND_DISPLAY=orvalen-wayland XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
unset DISPLAY
status=0
"$@" || status=$?
if [ $status != 0 ]; then tail -n 20 "$tmp/kwin.log" >&2; fi
exit $status
