#!/usr/bin/env bash
# Builds the Windows installer build/win/Orvalen-Setup-<version>.exe and the MSI build/win/Orvalen-<version>.msi:
# the Windows libraries when they are missing, the program, its deployable folder build/win/Orvalen, then
# the NSIS installer and the MSI.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-windows-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake --preset win >/dev/null
cmake --build --preset win --parallel "$(nproc)" --target installer msi
ls -l build/win/Orvalen-Setup-*.exe build/win/Orvalen-*.msi
