#!/usr/bin/env bash
# Installs, builds, starts the development service in the background and runs Orvalen against it.
# The service stops when the program ends. Without a display the program runs on a virtual one and a
# picture of its window is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

# Settings of the demo run; the environment may override them.
host="127.0.0.1"
port="${ORVALEN_DEVSERVER_PORT:-8787}"
data="devserver-data/service"
demo_email="${ORVALEN_DEMO_EMAIL:-demo@acme.test}"
demo_password="${ORVALEN_DEMO_PASSWORD:-orvalen-demo}"
admin_token="${ORVALEN_ADMIN_TOKEN:-$(openssl rand -hex 24)}"
picture="${ORVALEN_PICTURE:-$PWD/devserver-data/orvalen-window.png}"

# The program talks to this service unless the caller points it elsewhere.
export ORVALEN_SERVICE_URL="${ORVALEN_SERVICE_URL:-http://$host:$port}"
export ORVALEN_WEBSITE_URL="${ORVALEN_WEBSITE_URL:-http://$host:$port}"

pids=()
cleanup() {
  # Newest first: the program, then the display helpers, then the service.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$data"
build/linux/devserver/orvalen-devserver --host "$host" --port "$port" --data "$data" \
  --admin-token "$admin_token" --demo-email "$demo_email" --demo-password "$demo_password" \
  >devserver-data/service.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "listening on" devserver-data/service.log 2>/dev/null && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat devserver-data/service.log >&2; echo "The service did not start." >&2; exit 1; }
  sleep 0.1
done

cat <<INFO
Orvalen development service on http://$host:$port (data in $data, log in devserver-data/service.log)
  sign in as:   $demo_email
  password:     $demo_password
  admin token:  $admin_token   (admin interface under /admin/, from this machine only)
  today's page: http://$host:$port/app
The program uses $ORVALEN_SERVICE_URL.
INFO

headless=""
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  echo "No display: Orvalen runs on a virtual display (Xvfb); a picture of its window goes to $picture."
  tmp="$(mktemp -d)"
  Xvfb -displayfd 3 -screen 0 1024x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(tr -dc '0-9' <"$tmp/display")"
  unset XAUTHORITY
  # A tray host, so the program's tray icon has somewhere to live.
  trayer --edge top --align right --widthtype pixel --width 40 --height 24 >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
fi

build/linux/host/Orvalen "$@" &
program=$!
pids+=($program)

if [ -n "$headless" ]; then
  for _ in $(seq 50); do
    geometry="$(xwininfo -name Orvalen 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{if (w) print w "x" h "+" x "+" y}')"
    [ -n "$geometry" ] && break
    sleep 0.1
  done
  sleep 1.5 # the first screen has drawn
  mkdir -p "$(dirname "$picture")"
  if build/linux/tools/orvalen-grab-screen "$picture" ${geometry:+"$geometry"}; then
    echo "Saved a picture of the window: $picture"
  fi
  echo "Orvalen runs on the virtual display $DISPLAY. Press Ctrl+C to stop."
else
  echo "Orvalen runs; quit it from its tray menu (Quit Orvalen) or press Ctrl+C here."
fi

status=0
wait "$program" || status=$?
exit "$status"
