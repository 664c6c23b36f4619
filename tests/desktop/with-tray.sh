#!/usr/bin/env bash
# Runs one test program on a private Xvfb with a tray host (trayer, an XEmbed system tray) in the top
# right corner, both stopped with it.  With --no-tray first: the same display without any tray host, as
# on GNOME as Debian ships it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" = "--no-tray" ]; then
  shift
  exec bash "$here/../linux/with-xvfb.sh" "$@"
fi
if [ "${1:-}" != "--inside" ]; then
  exec bash "$here/../linux/with-xvfb.sh" bash "$here/with-tray.sh" --inside "$@"
fi
shift
trayer --edge top --align right --widthtype pixel --width 48 --height 24 --SetDockType false >/dev/null 2>&1 &
tray=$!
trap 'kill $tray 2>/dev/null || true; wait $tray 2>/dev/null || true' EXIT
# The tray host owns the tray selection once its window exists.
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -qi '"panel"' && break
  sleep 0.05
done
status=0
"$@" || status=$?
exit $status
