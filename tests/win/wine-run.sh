#!/usr/bin/env bash
# Runs one Windows test program under Wine:  wine-run.sh program.exe [args...]
#          or a test script that uses wine:  wine-run.sh --script script.sh [args...]
#                    or prepares the prefix:  wine-run.sh --prepare
#
# - One Wine prefix per build and user (ORVALEN_WINEPREFIX/prefix-<uid>): Wine refuses a prefix that
#   another user owns, which happens when CI runs as root in a tree made by someone else.
# - The prefix is made once, under a lock; runs are serialised on the same lock (one wineserver).
# - Every run gets a private Xvfb display (GDI capture and foreground windows need one), with a
#   compositing manager on it when ORVALEN_WINE_COMPOSITOR=1 (Windows always composites: a window left
#   transparent is then really not seen, as on Windows), and Wine's
#   background processes are started with their output sent to /dev/null, then killed at the end:
#   otherwise they keep CTest's output pipe open and CTest waits for them forever.
set -euo pipefail

base="${ORVALEN_WINEPREFIX:-$PWD/wine}"
uid="$(id -u)"
mkdir -p "$base"
export WINEPREFIX="$base/prefix-$uid"
export HOME="$base/home-$uid"        # keeps Wine away from the real home and its ownership
export XDG_CACHE_HOME="$HOME/.cache" XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"

quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

exec 9>"$base/lock-$uid"
flock 9

# A server of this prefix left from an earlier session would hold another display.
quiet wineserver -k || true
quiet wineserver -w || true

xvfb_pid=""
compositor_pid=""
display_file="$base/display-$uid.$$"
cleanup() {
    quiet wineserver -k || true
    quiet wineserver -w || true
    if [ -n "$compositor_pid" ]; then
        kill "$compositor_pid" 2>/dev/null || true
        wait "$compositor_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -f "$display_file"
}
trap cleanup EXIT
trap 'exit 124' INT TERM

# A private display; -displayfd picks a free number and reports it when the server is ready.
if ! command -v Xvfb >/dev/null; then
    echo "wine-run.sh: Xvfb is missing (install xvfb)" >&2
    exit 1
fi
: >"$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" </dev/null >/dev/null 2>&1 9>&- &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "wine-run.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$display_file" ] || { echo "wine-run.sh: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

if [ "${ORVALEN_WINE_COMPOSITOR:-}" = 1 ] && [ "${1:-}" != "--prepare" ]; then
    if ! command -v xcompmgr >/dev/null; then
        echo "wine-run.sh: xcompmgr is missing (install xcompmgr)" >&2
        exit 1
    fi
    # Client-side compositing with window opacity, the way the desktop window manager shows windows.
    xcompmgr -c </dev/null >/dev/null 2>&1 9>&- &
    compositor_pid=$!
    sleep 0.5
    kill -0 "$compositor_pid" 2>/dev/null || { echo "wine-run.sh: xcompmgr did not start" >&2; exit 1; }
fi

# Bump when the settings below change: an existing prefix is then set up again, not made anew.
settings_version=2
if [ ! -f "$WINEPREFIX/.orvalen-made" ]; then
    rm -rf "$WINEPREFIX"  # a prefix left half-made by an interrupted run
    quiet wineboot -i
    quiet wineserver -w
    touch "$WINEPREFIX/.orvalen-made"
fi
if [ "$(cat "$WINEPREFIX/.orvalen-settings" 2>/dev/null)" != "$settings_version" ]; then
    # x11 with a null fallback: windows work with and without a display.
    quiet wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f
    # Unmanaged windows: with no window manager on the display, Wine would wait two seconds for
    # the window manager at every window that closes.
    quiet wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    quiet wineserver -k || true
    quiet wineserver -w
    echo "$settings_version" >"$WINEPREFIX/.orvalen-settings"
fi

[ "${1:-}" = "--prepare" ] && exit 0

# Wine's services (wineserver, services.exe, the desktop) start here, detached from our output. The
# server keeps its default short persistence, so nothing outlives a run that is killed outright.
quiet wine wineboot

# In the background and waited for, so that a signal (CTest's time limit) runs the clean-up at once.
if [ "${1:-}" = "--script" ]; then
    shift
    bash "$@" 9>&- &
else
    wine "$@" 9>&- &
fi
status=0
wait $! || status=$?
exit $status
