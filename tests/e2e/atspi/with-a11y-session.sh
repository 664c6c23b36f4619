#!/usr/bin/env bash
# Runs one test on its own Xvfb and private D-Bus session, as a desktop with a screen reader would have
# it: the accessibility bus (activated by the toolkit on demand), an unlocked keyring for the sign-in
# token, and a throwaway home. Everything it starts ends with the test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" != "--inside" ]; then
  exec bash "$here/../../linux/with-xvfb.sh" bash "$here/with-a11y-session.sh" --inside "$@"
fi
shift

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/home/.config" "$tmp/home/.cache" "$tmp/home/.local/share"
mkdir -m 0700 "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/home/.config" \
  XDG_CACHE_HOME="$tmp/home/.cache" XDG_DATA_HOME="$tmp/home/.local/share"
# Settings written by the accessibility bus stay in memory instead of a dconf file.
export GSETTINGS_BACKEND=memory
# Qt joins the accessibility bus only when told to (or when a screen reader announced itself first).
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
export ORVALEN_TEST_KEYRING_PASSWORD="$(head -c 18 /dev/urandom | base64)"
unset DBUS_SESSION_BUS_ADDRESS
# DISPLAY is set here on purpose: services the bus activates (the accessibility registry, which makes
# synthetic key presses through XTest) take the bus daemon's environment.
dbus-run-session -- sh -c '
  printf %s "$ORVALEN_TEST_KEYRING_PASSWORD" |
    env -u DISPLAY gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  unset ORVALEN_TEST_KEYRING_PASSWORD
  ready=no
  for _ in $(seq 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
      ready=yes; break
    fi
    sleep 0.05
  done
  if [ "$ready" != yes ]; then echo "gnome-keyring did not start" >&2; kill "$keyring" 2>/dev/null; exit 1; fi
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit "$status"' sh "$@" 2> >(grep -v -e "Failed to set fd limit" >&2)
