#!/usr/bin/env bash
# Installs what is missing, then configures and builds the Linux tree (and, with --win, the Windows layer).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# One compiler cache for every checkout of the tree: paths inside it are hashed relative to here.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

cmake --preset linux >/dev/null
cmake --build --preset linux --parallel "$(nproc)"

if [ "${1:-}" = "--win" ]; then
  # The Windows libraries from Debian's sources: built once into a cache outside the clone.
  bash scripts/build-windows-deps.sh
  cmake --preset win >/dev/null
  cmake --build --preset win --parallel "$(nproc)"
  # The deployable folder and the installer, which the Wine tests run.
  cmake --build --preset win --target installer
fi
