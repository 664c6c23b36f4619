#!/usr/bin/env bash
# Takes a picture of Orvalen.exe's window under Wine, signed in to the development service with a
# timer running:  scripts/windows-screenshot.sh [picture.png]   (default build/win/orvalen-wine.png)
# Needs the Linux and Windows builds (scripts/build.sh --win).
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-build/win/orvalen-wine.png}")
ORVALEN_WINEPREFIX="$PWD/build/win/wine" tests/win/wine-run.sh --script tests/win/program-e2e.sh \
  "$PWD/build/win/Orvalen" "$PWD/build/linux/devserver/orvalen-devserver" "$picture"
echo "$picture"
