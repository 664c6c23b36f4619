#!/usr/bin/env bash
# Inside a clean Debian root (check-clean-root.sh runs it there):  check-installed-package.sh DEB VERSION
# Installs DEB with apt-get as a user would (its recommendations too), then checks that the program answers
# --version, starts on a virtual display and shows its window, and trusts the system's certificates: its
# sign-in reaches an https listener whose certificate a root in the system's store signed. What the check
# itself needs (the display, the keyboard, the listener) is installed only after the package.
set -euo pipefail
deb=$1 version=$2
export DEBIAN_FRONTEND=noninteractive
fail() {
  echo "installed package: FAIL: $*" >&2
  for log in /tmp/check/program.log /tmp/check/listener.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -30 "$log" >&2; }
  done
  exit 1
}
mkdir -p /tmp/check
cd /tmp/check

apt-get update -q >apt.log 2>&1 || { cat apt.log >&2; fail "apt-get update"; }
apt-get install -y -q "$deb" >>apt.log 2>&1 || { tail -40 apt.log >&2; fail "apt-get install $deb"; }
echo "installed: $(dpkg-query -W -f='${Package} ${Version}, ${Installed-Size} KiB installed' orvalen)"
[ "$(command -v orvalen)" = /usr/bin/orvalen ] || fail "orvalen is not on the PATH"
[ "$(orvalen --version)" = "Orvalen $version" ] || fail "orvalen --version did not print \"Orvalen $version\""
echo "orvalen --version: fine"
[ -s /etc/ssl/certs/ca-certificates.crt ] ||
  fail "the package brought no certificate store (/etc/ssl/certs/ca-certificates.crt): https cannot be trusted"

apt-get install -y -q --no-install-recommends xvfb xauth xdotool x11-utils python3 openssl \
  >>apt.log 2>&1 || { tail -40 apt.log >&2; fail "installing the check's own tools"; }

# A test root in the system's store, and a certificate it signed for this computer.
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.crt -days 2 -subj "/CN=Orvalen check root" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >server.ext
openssl x509 -req -in server.csr -CA root.crt -CAkey root.key -CAcreateserial -out server.crt -days 2 \
  -extfile server.ext 2>/dev/null
cp root.crt /usr/local/share/ca-certificates/orvalen-check-root.crt
update-ca-certificates >/dev/null 2>&1

# The listener notes each request it is sent (the handshake held) and each handshake that failed.
python3 -c '
import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        print("request", self.command, self.path, flush=True)
        self.send_response(503)
        self.send_header("Content-Length", "0")
        self.end_headers()
    do_GET = do_POST = do_PUT = do_DELETE = answer
    def log_message(self, *args):
        pass
class Server(http.server.HTTPServer):
    def get_request(self):
        try:
            return super().get_request()
        except ssl.SSLError as e:
            print("handshake failed:", e, flush=True)
            raise
server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain("server.crt", "server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
print("port", server.server_address[1], flush=True)
server.serve_forever()' >listener.log 2>&1 &
for _ in $(seq 50); do grep -q '^port' listener.log && break; sleep 0.1; done
port=$(sed -n 's/^port //p' listener.log)
[ -n "$port" ] || fail "the https listener did not start"

Xvfb -displayfd 3 -screen 0 1024x800x24 -nolisten tcp 3>display 2>xvfb.log &
for _ in $(seq 100); do [ -s display ] && break; sleep 0.05; done
[ -s display ] || fail "the virtual display did not start"
export DISPLAY=":$(tr -dc '0-9' <display)"
mkdir -p home/data home/config home/runtime
chmod 700 home/runtime
export XDG_DATA_HOME=$PWD/home/data XDG_CONFIG_HOME=$PWD/home/config XDG_RUNTIME_DIR=$PWD/home/runtime
export DBUS_SESSION_BUS_ADDRESS="unix:path=$PWD/home/runtime/no-session-bus"
ORVALEN_SERVICE_URL="https://localhost:$port" ORVALEN_WEBSITE_URL="https://localhost:$port" \
  orvalen >program.log 2>&1 &
program=$!

window=""
for _ in $(seq 300); do
  kill -0 $program 2>/dev/null || fail "orvalen ended before its window appeared"
  window=$(xdotool search --onlyvisible --name '^Orvalen$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "the window did not appear within 60 s"
echo "started on a virtual display: the window is shown"

# Without a session bus the sign-in screen comes once the program has given up on the keyring.
for _ in $(seq 75); do grep -qs "saved sign-in could not be read" program.log && break; sleep 0.2; done
sleep 1
window=$(xdotool search --onlyvisible --name '^Orvalen$' | head -1)
xdotool windowfocus --sync "$window"
xdotool type --delay 15 "someone@example.com"
xdotool key Return
xdotool type --delay 15 "a password"
xdotool key Return
for _ in $(seq 150); do grep -q '^request' listener.log && break; sleep 0.2; done
if ! grep -q '^request' listener.log; then
  grep '^handshake failed' listener.log >&2 || true
  fail "the sign-in did not reach the https listener (is the system's certificate store trusted?)"
fi
echo "trusts the system's certificates: $(grep -m1 '^request' listener.log)"
kill -0 $program 2>/dev/null || fail "orvalen ended after the sign-in"
kill -TERM $program
status=0
wait $program || status=$?
[ $status = 0 ] || fail "orvalen ended with status $status on SIGTERM"
echo "ended on SIGTERM: fine"
