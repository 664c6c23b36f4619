#!/usr/bin/env bash
# Checks the two pictures the run command saves without a display:  check-pictures.sh SIGNED_OUT SIGNED_IN
# Each must be the window at its own size and more than a blank frame, and the two must differ much.
set -euo pipefail
fail() { echo "check-pictures: $*" >&2; exit 1; }
for f in "$1" "$2"; do
  [ -s "$f" ] || fail "no picture $f"
  read -r w h colours < <(identify -format '%w %h %k\n' "$f")
  # The window's own size (400 × 700 at scale 1, clamped to the screen), and more than a blank frame.
  [ "$w" -ge 300 ] && [ "$h" -ge 500 ] || fail "$f is ${w}x$h"
  [ "$colours" -ge 16 ] || fail "$f has only $colours colours"
done
cmp -s "$1" "$2" && fail "the signed-in picture equals the signed-out one"
# The signed-out screen and the home screen differ in much of the window.
difference="$(compare -metric AE "$1" "$2" null: 2>&1 || true)"
[ "${difference%%.*}" -ge 5000 ] || fail "the pictures differ in only $difference pixels"
