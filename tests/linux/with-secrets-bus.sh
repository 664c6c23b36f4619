#!/usr/bin/env bash
# Runs one test program on a private D-Bus session bus that knows only the services given here:
#   with-secrets-bus.sh none|activatable program [args]
# "none": nothing can provide the Secret Service. "activatable": the bus would start one on request, but
# the one it starts fails at once, so the keyring can be expected yet never answers.
set -euo pipefail
mode=$1
shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/services"
if [ "$mode" = activatable ]; then
  printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/false\n' >"$tmp/services/org.freedesktop.secrets.service"
fi
cat >"$tmp/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$tmp/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export ORVALEN_TEST_SECRETS="$mode"
dbus-run-session --config-file="$tmp/session.conf" -- "$@"
