#!/usr/bin/env bash
# Runs one test program on a private D-Bus session bus, which ends with it. Nothing here touches the
# machine's own session.
set -euo pipefail
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- "$@" 2> >(grep -v "Failed to set fd limit" >&2)
