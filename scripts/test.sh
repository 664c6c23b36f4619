#!/usr/bin/env bash
# Installs, builds and runs every test: the Linux suite, then the Windows layer under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --win

status=0
echo "== Linux tests"
ctest --preset linux --parallel 2 || status=1
echo "== Windows tests (mingw-w64 build under Wine)"
ctest --preset win || status=1
exit $status
