#!/usr/bin/env bash
# Installs, builds, and starts the development service; the program itself runs against it.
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

mkdir -p "$data"
cat <<INFO
Orvalen development service on http://$host:$port (data in $data)
  sign in as:   $demo_email
  password:     $demo_password
  admin token:  $admin_token   (admin interface under /admin/, from this machine only)
  today's page: http://$host:$port/app
Press Ctrl+C to stop.
INFO

# Until the program's window exists, the service itself is what this run shows.
exec build/linux/devserver/orvalen-devserver --host "$host" --port "$port" --data "$data" \
  --admin-token "$admin_token" --demo-email "$demo_email" --demo-password "$demo_password"
