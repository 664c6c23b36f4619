#!/usr/bin/env bash
# Installs, builds, starts the development service in the background and runs Orvalen against it.
# The service stops when the program ends. Without a display the program runs on a virtual one with
# data of its own: a picture of the signed-out window is saved, the demo user signs in by keyboard, and a
# picture of the signed-in window is saved beside it. Ctrl+C ends the program first (it sends what waits
# and says it goes offline), then the service and the virtual display.
# ORVALEN_RUN_STOP_AFTER_PICTURES=1 ends everything in the same order once both pictures are saved.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
say() { echo "run.sh: $*" >&2; }
trap 'say "failed at line $LINENO: $BASH_COMMAND"' ERR

stage_start=$SECONDS
stage() { # prints how long the previous stage took, then names the next one
  echo "== run ($((SECONDS - stage_start)) s) $1"
  stage_start=$SECONDS
}

stage "install and build (bash scripts/build.sh --run)"
bash scripts/build.sh --run

# Settings of the demo run; the environment may override them.
host="127.0.0.1"
port="${ORVALEN_DEVSERVER_PORT:-8787}" # taken: the service listens on a free one instead
data="devserver-data/service"
demo_email="${ORVALEN_DEMO_EMAIL:-demo@acme.test}"
demo_password="${ORVALEN_DEMO_PASSWORD:-orvalen-demo}"
admin_token="${ORVALEN_ADMIN_TOKEN:-$(openssl rand -hex 24)}"
picture="${ORVALEN_PICTURE:-$PWD/devserver-data/orvalen-window.png}"
signed_in_picture="${picture%.png}-signed-in.png"
window_limit="${ORVALEN_WINDOW_LIMIT:-60}" # seconds the program has to show its window
stop_after_pictures="${ORVALEN_RUN_STOP_AFTER_PICTURES:-}"

# Every helper runs in a process group of its own, so that Ctrl+C in the terminal reaches only this
# script, which then ends them in order: the program needs the service and the display while it ends.
service="" program="" display_pids=()
start() { # start COMMAND...: runs it in the background in its own process group; its id is in $!
  set -m
  "$@" &
  set +m
}
stop() { # stop PID SECONDS: asks the process to end, and kills it when it has not within SECONDS
  kill -TERM "$1" 2>/dev/null || return 0
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
    say "ending Orvalen (it sends what waits and says it goes offline), then the service and the display"
    stop "$program" 20
  fi
  [ -z "$service" ] || stop "$service" 5
  for ((i = ${#display_pids[@]} - 1; i >= 0; i--)); do stop "${display_pids[i]}" 5; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Another service on the port (an earlier run's, say) would answer the program with its own data.
answers() { (exec 3<>"/dev/tcp/$host/$1") 2>/dev/null; }
if answers "$port"; then
  say "port $port is taken (another development service?): the service listens on a free port instead"
  port=0
fi

stage "start the development service"
mkdir -p "$data"
start build/linux/devserver/orvalen-devserver --host "$host" --port "$port" --data "$data" \
  --admin-token "$admin_token" --demo-email "$demo_email" --demo-password "$demo_password" \
  >devserver-data/service.log 2>&1
service=$!
for _ in $(seq 100); do
  grep -q "listening on" devserver-data/service.log 2>/dev/null && break
  kill -0 "$service" 2>/dev/null || {
    cat devserver-data/service.log >&2
    say "the development service did not start (is port $port taken? ORVALEN_DEVSERVER_PORT picks another)"
    exit 1
  }
  sleep 0.1
done
grep -q "listening on" devserver-data/service.log || { say "the development service did not answer within 10 s"; exit 1; }
port="$(sed -n 's/^listening on .*:\([0-9][0-9]*\)$/\1/p' devserver-data/service.log | head -1)"

# The program talks to this service unless the caller points it elsewhere.
export ORVALEN_SERVICE_URL="${ORVALEN_SERVICE_URL:-http://$host:$port}"
export ORVALEN_WEBSITE_URL="${ORVALEN_WEBSITE_URL:-http://$host:$port}"

cat <<INFO
Orvalen development service on http://$host:$port (data in $data, log in devserver-data/service.log)
  sign in as:   $demo_email
  password:     $demo_password
  admin token:  $admin_token   (admin interface under /admin/, from this machine only)
  today's page: http://$host:$port/app
The program uses $ORVALEN_SERVICE_URL.
INFO

stage "start Orvalen"
headless=""
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  echo "No display: Orvalen runs on a virtual display (Xvfb); pictures of its window go to $picture and $signed_in_picture."
  tmp="$(mktemp -d)"
  start Xvfb -displayfd 3 -screen 0 1024x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log"
  display_pids+=($!)
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  [ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; say "the virtual display (Xvfb) did not start"; exit 1; }
  export DISPLAY=":$(tr -dc '0-9' <"$tmp/display")"
  unset XAUTHORITY
  # A tray host, so the program's tray icon has somewhere to live.
  start trayer --edge top --align right --widthtype pixel --width 40 --height 24 >/dev/null 2>&1
  display_pids+=($!)
  # Data and settings of its own, fresh each run: the demo always starts signed out and leaves the
  # user's own Orvalen data and start-at-login entry alone.
  home="$PWD/devserver-data/demo-home"
  rm -rf "$home"
  mkdir -p "$home/data" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
  # No session bus on the virtual display: otherwise one is started on demand and the keyring asks,
  # on a screen nobody sees, for a password for a new keyring. The sign-in then lives in memory only.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/runtime/no-session-bus"
fi

if [ -n "$headless" ]; then
  # On the virtual display the program's messages go to a log beside the service's.
  start build/linux/host/Orvalen "$@" >devserver-data/program.log 2>&1
else
  start build/linux/host/Orvalen "$@"
fi
program=$!

# Prints the id and geometry (ID WxH+X+Y) of the program's window once it is mapped, and nothing (but
# succeeds) before. The tray icon is a window of the same name: the largest one is the program's.
main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Orvalen$' 2>/dev/null || true); do
    { xwininfo -id "$id" 2>/dev/null || true; } |
      awk -v id="$id" '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
                       /Height:/{h=$NF} END{if (w) print w * h, id, w "x" h "+" x "+" y}'
  done | sort -n | tail -1 | cut -d' ' -f2-
}
window_geometry() { main_window | cut -d' ' -f2; }

# Waits for the window; fails with a message when the program ends or the limit passes first.
wait_for_window() {
  local deadline=$((SECONDS + window_limit))
  geometry=""
  while [ -z "$geometry" ]; do
    if ! kill -0 "$program" 2>/dev/null; then
      local code=0
      wait "$program" || code=$?
      say "Orvalen ended (exit status $code) before its window appeared (see devserver-data/program.log)"
      exit 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      say "the Orvalen window did not appear within $window_limit s (ORVALEN_WINDOW_LIMIT sets the limit)"
      exit 1
    fi
    sleep 0.2
    geometry="$(window_geometry)"
  done
}

grab() { # grab FILE WHAT
  mkdir -p "$(dirname "$1")"
  if build/linux/tools/orvalen-grab-screen "$1" "$geometry"; then
    echo "Saved a picture of the $2 window: $1"
  else
    say "could not save a picture of the $2 window"
    exit 1
  fi
}

admin() { # admin GET|POST PATH: the development service's admin interface
  local body=()
  [ "$1" = POST ] && body=(-H "Content-Type: application/json" -d "{}")
  curl -fsS -X "$1" -H "Authorization: Bearer $admin_token" "${body[@]}" "http://$host:$port$2"
}

# Waits until the program, signed in, has registered this computer with the service.
wait_for_sign_in() {
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    admin GET /admin/received 2>/dev/null | grep -q '"kind":"register"' && return 0
    sleep 0.3
  done
  geometry="$(window_geometry)"
  [ -n "$geometry" ] && grab "${picture%.png}-sign-in-failed.png" "stuck"
  say "the demo user's sign-in did not reach the service within 30 s (see devserver-data/service.log and program.log)"
  exit 1
}

minimized=""
for arg in "$@"; do [ "$arg" = "--minimized" ] && minimized=1; done

# Without a session bus the program first asks the keyring again for a few seconds (at a login the bus
# may not be up yet) and shows the sign-in screen once it gives up and says so.
wait_for_sign_in_screen() {
  local deadline=$((SECONDS + 15))
  until grep -qs "saved sign-in could not be read" devserver-data/program.log; do
    [ $SECONDS -lt $deadline ] || break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
  done
}

if [ -n "$headless" ] && [ -z "$minimized" ]; then
  wait_for_window
  stage "its window is shown: a picture of it, then the demo sign-in"
  wait_for_sign_in_screen
  sleep 1.5 # the sign-in screen has drawn
  grab "$picture" "signed-out"
  # The demo user signs in by keyboard: the email field has the focus, Return moves to the password,
  # Return there submits.
  admin POST /admin/reset-received >/dev/null
  window="$(main_window | cut -d' ' -f1)"
  xdotool windowfocus --sync "$window"
  xdotool type --delay 15 "$demo_email"
  xdotool key Return
  xdotool type --delay 15 "$demo_password"
  xdotool key Return
  wait_for_sign_in
  sleep 2 # the home screen has drawn
  geometry="$(window_geometry)"
  [ -n "$geometry" ] || { say "the Orvalen window went away after signing in"; exit 1; }
  grab "$signed_in_picture" "signed-in"
  stage "signed in, both pictures saved"
  if [ -n "$stop_after_pictures" ]; then
    echo "Both pictures saved; stopping (ORVALEN_RUN_STOP_AFTER_PICTURES)."
    exit 0
  fi
  echo "Orvalen runs on the virtual display $DISPLAY. Press Ctrl+C to stop."
elif [ -n "$headless" ]; then
  echo "Orvalen runs minimised on the virtual display $DISPLAY. Press Ctrl+C to stop."
else
  echo "Orvalen runs; quit it from its tray menu (Quit Orvalen) or press Ctrl+C here."
fi

status=0
wait "$program" || status=$?
exit "$status"
