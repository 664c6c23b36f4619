#!/usr/bin/env bash
# Installs what is missing, then configures and builds the Linux tree (and, with --win, the Windows layer).
# With --sanitize the Linux suite and the fuzz targets are built in the sanitizer tree (preset "sanitize"),
# and the plain Release tree builds only what other steps take from it: the program, the development
# service, the screen grab and the symbol masks for the Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."

win=0 sanitize=0
for arg in "$@"; do
  case $arg in
    --win) win=1 ;;
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--win] [--sanitize]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh

# One compiler cache for every checkout of the tree: paths inside it are hashed relative to here.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

cmake --preset linux >/dev/null
if [ $sanitize = 1 ]; then
  cmake --build --preset linux --parallel "$(nproc)" --target Orvalen orvalen-devserver orvalen-grab-screen symbol_masks
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize --parallel "$(nproc)"
else
  cmake --build --preset linux --parallel "$(nproc)"
fi

if [ $win = 1 ]; then
  # The Windows libraries from Debian's sources: built once into a cache outside the clone.
  bash scripts/build-windows-deps.sh
  cmake --preset win >/dev/null
  cmake --build --preset win --parallel "$(nproc)"
  # The deployable folder and the installer, which the Wine tests run.
  cmake --build --preset win --target installer
fi
