#!/usr/bin/env bash
# Runs one test on its own Xvfb and private D-Bus session, as a desktop with a screen reader would have
# it: the accessibility bus (activated by the toolkit on demand), an unlocked keyring for the sign-in
# token, and a throwaway home (with-keyring.sh). Everything it starts ends with the test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# Settings written by the accessibility bus stay in memory instead of a dconf file.
export GSETTINGS_BACKEND=memory
# Qt joins the accessibility bus only when told to (or when a screen reader announced itself first).
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
# The bus keeps the display: the accessibility registry it activates makes synthetic key presses (XTest).
export ORVALEN_TEST_BUS_DISPLAY=1
exec bash "$here/../../linux/with-xvfb.sh" bash "$here/../../linux/with-keyring.sh" "$@"
