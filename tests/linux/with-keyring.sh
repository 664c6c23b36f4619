#!/usr/bin/env bash
# Runs one test program on a private D-Bus session with a freshly made, unlocked gnome-keyring, in a
# throwaway home folder. The keyring is stopped by its process id and the bus ends with the test.
# With ORVALEN_TEST_KEYRING_LOCKED=1 the daemon starts without a password, so it has no open keyring and,
# with no display for its unlock prompt, cannot get one.
set -euo pipefail
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
mkdir -m 0700 "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
# No display: the keyring must never show an unlock prompt on someone's screen. With
# ORVALEN_TEST_BUS_DISPLAY=1 the bus keeps the display (services it activates, such as the accessibility
# registry, take its environment); the keyring still starts without it.
if [ "${ORVALEN_TEST_BUS_DISPLAY:-}" != 1 ]; then
  unset DISPLAY WAYLAND_DISPLAY
fi
unset DBUS_SESSION_BUS_ADDRESS
# A password of its own for every run's keyring, which is deleted afterwards.
export ORVALEN_TEST_KEYRING_PASSWORD="$(head -c 18 /dev/urandom | base64)"
# --daemonize would leave the daemon running after the bus is gone, so it runs in the foreground here.
dbus-run-session -- sh -c '
  if [ "${ORVALEN_TEST_KEYRING_LOCKED:-}" = 1 ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY gnome-keyring-daemon --foreground --components=secrets </dev/null >/dev/null 2>&1 &
  else
    printf %s "$ORVALEN_TEST_KEYRING_PASSWORD" |
      env -u DISPLAY -u WAYLAND_DISPLAY gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  fi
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
  exit "$status"' sh "$@" 2> >(grep -v "Failed to set fd limit" >&2)
