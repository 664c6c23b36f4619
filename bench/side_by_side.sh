#!/usr/bin/env bash
# Orvalen beside its nearest peer, workrave (Debian's C++/GTK activity monitor with a tray icon), on one
# virtual display with a tray host: start to first frame, then resident and proportional memory and
# processor time of both, signed in and tracking with the window hidden, sampled every 5 s.
#
#   bash bench/side_by_side.sh [SECONDS]     default 600; prints the table and the ratios
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

if ! command -v workrave >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -q workrave >/dev/null
fi
bash scripts/install-deps.sh --run >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux --target Orvalen orvalen-devserver bench_program >/dev/null

# The service's data folder and the keyring's home go here and are removed afterwards, whatever happens
# (the bench hands over to its sampler, which cannot tidy up after it).
TMPDIR="$(mktemp -d)"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
export ORVALEN_DEVSERVER="$PWD/build/linux/devserver/orvalen-devserver"
export ORVALEN_PROGRAM="$PWD/build/linux/host/Orvalen"
# The first GTK program on a fresh display loads the graphics stack and reads tens of MB more than it
# keeps: a throwaway start of the peer first, so its measured start is a usual one.
bash tests/linux/with-keyring.sh bash tests/desktop/with-tray.sh bash -c '
  workrave >/dev/null 2>&1 &
  prime=$!
  sleep 8
  kill $prime 2>/dev/null || true
  wait $prime 2>/dev/null || true
  exec "$@"' sh build/linux/bench/bench_program "$seconds" "$(command -v workrave)"
