#!/usr/bin/env bash
# Orvalen beside its nearest peer, workrave (Debian's C++/GTK activity monitor with a tray icon), on one
# virtual display with a tray host: start to first frame, then resident and proportional memory and
# processor time of both, signed in and tracking with the window hidden, sampled every 5 s, two screenshots
# in ten minutes.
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
# Other Qt programs of the machine (a desktop's, or other builds' tests) share the pages of the Qt libraries
# and keep them resident: Orvalen runs on a private copy of Qt, its plugins and ICU, which only it maps, so
# that its PSS and USS are those of the only Qt program (the sampler counts the samples where that held).
mkdir -p "$TMPDIR/qt/lib"
cp -L /usr/lib/x86_64-linux-gnu/libQt6*.so.6 /usr/lib/x86_64-linux-gnu/libicu*.so.72 "$TMPDIR/qt/lib/"
cp -rL /usr/lib/x86_64-linux-gnu/qt6/plugins "$TMPDIR/qt/plugins"
sync # written back: dirty pages of the fresh copy could not be given back while the window is hidden
export ORVALEN_BENCH_QT_COPY="$TMPDIR/qt"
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
