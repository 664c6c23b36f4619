#!/usr/bin/env bash
# Checks the run command as a newcomer without a display uses it: it must save a picture of the
# signed-out window, sign the demo user in and save a picture of the signed-in window, keep running, and
# stop cleanly (program, service and virtual display gone) when told to with Ctrl+C, the program first:
# its going-offline heartbeat reaches the service. The port it is told to use is held by another
# listener, so the script must say so and run the service on a free one.
set -euo pipefail
cd "$(dirname "$0")/../.."

tmp="$(mktemp -d)"
picture="$tmp/window.png"
signed_in="$tmp/window-signed-in.png"
fail() {
  echo "check-run: $*" >&2
  echo "--- run.sh output" >&2
  cat "$tmp/run.log" >&2 || true
  exit 1
}
answers() { python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1', $1)) != 0)"; }

# Another listener on the port the run is told to use.
python3 -c '
import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(1800)' >"$tmp/held-port" &
holder=$!
for _ in $(seq 50); do [ -s "$tmp/held-port" ] && break; sleep 0.1; done
held="$(cat "$tmp/held-port")"

# A session of its own, so that leftovers can be found, led by the script's process group with Ctrl+C's
# signal not ignored (a background job's is), so that Ctrl+C can be sent as a terminal would: to the group.
python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
signal.signal(signal.SIGQUIT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' \
  env -u DISPLAY -u WAYLAND_DISPLAY ORVALEN_DEVSERVER_PORT="$held" ORVALEN_PICTURE="$picture" \
  bash scripts/run.sh >"$tmp/run.log" 2>&1 </dev/null &
run=$!
trap 'pkill -KILL -s "$run" 2>/dev/null || true; kill "$holder" 2>/dev/null || true' EXIT

deadline=$((SECONDS + 600)) # the build inside is up to date in the test run; a cold one takes longer
until grep -qs "Press Ctrl+C to stop" "$tmp/run.log"; do
  kill -0 "$run" 2>/dev/null || fail "run.sh ended early"
  [ $SECONDS -lt $deadline ] || fail "run.sh did not get to running within 600 s"
  sleep 1
done

bash tests/run/check-pictures.sh "$picture" "$signed_in" || fail "the pictures are not right"
grep -q "port $held is taken" "$tmp/run.log" || fail "run.sh did not say that port $held is taken"
port="$(sed -n 's|^Orvalen development service on http://127\.0\.0\.1:\([0-9]*\) .*|\1|p' "$tmp/run.log")"
[ -n "$port" ] && [ "$port" != "$held" ] || fail "the service did not move off the taken port $held"

kill -INT -- "-$run"
for _ in $(seq 150); do kill -0 "$run" 2>/dev/null || break; sleep 0.2; done
kill -0 "$run" 2>/dev/null && fail "run.sh did not stop within 30 s of Ctrl+C"
sleep 0.5
if pgrep -s "$run" >/dev/null; then
  pgrep -a -s "$run" >&2
  fail "processes of the run were left behind"
fi
answers "$port" && fail "the development service still answers on port $port"

# The program ended while the service still ran: the last heartbeat it received says "offline".
token="$(openssl rand -hex 16)"
build/linux/devserver/orvalen-devserver --host 127.0.0.1 --port 0 --data devserver-data/service \
  --admin-token "$token" >"$tmp/service.log" 2>&1 &
service=$!
trap 'kill "$service" "$holder" 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -qs "listening on" "$tmp/service.log" && break; sleep 0.1; done
address="$(sed -n 's/^listening on //p' "$tmp/service.log")"
curl -fsS -H "Authorization: Bearer $token" "$address/admin/received" >"$tmp/received.json" ||
  fail "could not read what the service received"
last_state="$(python3 -c '
import json, sys
beats = [r["body"] for r in json.load(open(sys.argv[1])) if r["kind"] == "heartbeat"]
print(beats[-1].get("state") if beats else "none")' "$tmp/received.json")"
[ "$last_state" = offline ] || fail "the last heartbeat the service received says \"$last_state\", not \"offline\""
kill "$service" "$holder" 2>/dev/null || true
wait "$service" 2>/dev/null || true
trap - EXIT
rm -rf "$tmp"
echo "check-run: both pictures saved, moved off a taken port, stopped cleanly with the program first"
