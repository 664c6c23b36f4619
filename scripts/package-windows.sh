#!/usr/bin/env bash
# Builds the Windows installer build/win/Orvalen-Setup-<version>.exe: the Windows libraries when they
# are missing, the program, its deployable folder build/win/Orvalen, then the NSIS installer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-windows-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake --preset win >/dev/null
cmake --build --preset win --parallel "$(nproc)" --target installer
ls -l build/win/Orvalen-Setup-*.exe
