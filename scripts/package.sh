#!/usr/bin/env bash
# Builds the Linux package from the Release build: build/linux/package/orvalen_<version>_<arch>.deb.
# Install it with:  sudo apt-get install ./build/linux/package/orvalen_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake --preset linux >/dev/null
cmake --build --preset linux --parallel "$(nproc)" --target Orvalen
rm -rf build/linux/package
(cd build/linux && cpack -G DEB -B package >/dev/null)
ls build/linux/package/*.deb
