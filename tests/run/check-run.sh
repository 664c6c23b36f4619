#!/usr/bin/env bash
# Checks the run command as a newcomer without a display uses it: it must save a picture of the
# signed-out window, sign the demo user in and save a picture of the signed-in window, keep running, and
# stop cleanly (program, service and virtual display gone) when told to with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/../.."

tmp="$(mktemp -d)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
picture="$tmp/window.png"
signed_in="$tmp/window-signed-in.png"
fail() {
  echo "check-run: $*" >&2
  echo "--- run.sh output" >&2
  cat "$tmp/run.log" >&2 || true
  exit 1
}

# Its own process group, so Ctrl+C can be sent as a terminal would and leftovers can be found.
env -u DISPLAY -u WAYLAND_DISPLAY ORVALEN_DEVSERVER_PORT="$port" ORVALEN_PICTURE="$picture" \
  setsid bash scripts/run.sh >"$tmp/run.log" 2>&1 </dev/null &
run=$!
trap 'kill -KILL -- -$run 2>/dev/null || true' EXIT

deadline=$((SECONDS + 600)) # the build inside is up to date in the test run; a cold one takes longer
until grep -qs "Press Ctrl+C to stop" "$tmp/run.log"; do
  kill -0 "$run" 2>/dev/null || fail "run.sh ended early"
  [ $SECONDS -lt $deadline ] || fail "run.sh did not get to running within 600 s"
  sleep 1
done

for f in "$picture" "$signed_in"; do
  [ -s "$f" ] || fail "no picture $f"
  read -r w h colours < <(identify -format '%w %h %k\n' "$f")
  # The window's own size (400 × 700 at scale 1, clamped to the screen), and more than a blank frame.
  [ "$w" -ge 300 ] && [ "$h" -ge 500 ] || fail "$f is ${w}x$h"
  [ "$colours" -ge 16 ] || fail "$f has only $colours colours"
done
cmp -s "$picture" "$signed_in" && fail "the signed-in picture equals the signed-out one"
# The signed-out screen and the home screen differ in much of the window.
difference="$(compare -metric AE "$picture" "$signed_in" null: 2>&1 || true)"
[ "${difference%%.*}" -ge 5000 ] || fail "the pictures differ in only $difference pixels"

kill -INT -- "-$run"
for _ in $(seq 100); do kill -0 "$run" 2>/dev/null || break; sleep 0.2; done
kill -0 "$run" 2>/dev/null && fail "run.sh did not stop within 20 s of Ctrl+C"
sleep 0.5
if pgrep -g "$run" >/dev/null; then
  pgrep -a -g "$run" >&2
  fail "processes of the run were left behind"
fi
python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1', $port)) == 0)" ||
  fail "the development service still answers on port $port"
trap - EXIT
rm -rf "$tmp"
echo "check-run: both pictures saved, stopped cleanly"
