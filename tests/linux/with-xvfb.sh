#!/usr/bin/env bash
# Runs one test program on its own Xvfb, which stops with it. Xvfb picks a free display number itself
# (-displayfd), so parallel tests and other users of the machine never race for one; -noreset keeps
# it from restarting, and refusing connections for a moment, whenever the last client leaves.
set -euo pipefail
screen="${ORVALEN_XVFB_SCREEN:-1280x800x24}"
tmp="$(mktemp -d)"
# shellcheck disable=SC2086 # extra arguments are meant to split
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset ${ORVALEN_XVFB_ARGS:-} 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The number arrives, followed by a newline, once the server accepts connections.
for _ in $(seq 200); do
  if [ "$(tr -dc '\n' <"$tmp/display" | wc -c)" -ge 1 ]; then break; fi
  if ! kill -0 "$xvfb" 2>/dev/null; then cat "$tmp/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; fi
  sleep 0.05
done
number="$(tr -dc '0-9' <"$tmp/display")"
if [ -z "$number" ]; then cat "$tmp/xvfb.log" >&2; echo "Xvfb did not report a display" >&2; exit 1; fi
export DISPLAY=":$number"
unset XAUTHORITY
# An X11 session, whatever desktop the run was started from: the program picks its backends by it.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
"$@"
