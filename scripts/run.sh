#!/usr/bin/env bash
# Installs, builds, and starts the development service; the program itself runs against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
