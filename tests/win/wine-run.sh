#!/usr/bin/env bash
# Runs one Windows test program under Wine in the build's own prefix.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-${ORVALEN_WINEPREFIX:-$PWD/wineprefix}}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
