#!/usr/bin/env bash
# Renders the screens, cards and overlays to PNG files at scale 1, 1.5 and 2 on a private Xvfb with the real
# X11 platform:
#   scripts/screenshots.sh [output folder]      (default: build/screenshots)
# Builds the render tools first (linux preset).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshots}"
cmake --build --preset linux --parallel 2 --target render_screens render_cards
mkdir -p "$out"
for scale in 1 1.5 2; do
  for tool in render_screens render_cards; do
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" QT_ACCESSIBILITY=0 \
      tests/linux/with-xvfb.sh "build/linux/tools/$tool" "$out" "@${scale}x"
  done
done
