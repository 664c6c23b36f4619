#!/usr/bin/env bash
# Installs, builds and runs every test: the format check, the Linux suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of every fuzz target, the Linux package, then the Windows program,
# its installer and the Windows layer under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
stage() { # prints how long the previous stage took, then names the next one
  echo "== ($((SECONDS - stage_start)) s) $1"
  stage_start=$SECONDS
}

stage "install and build"
bash scripts/build.sh --win --sanitize

status=0
stage "format check"
bash scripts/check-format.sh || status=1
stage "clang-tidy on the files changed against main"
bash scripts/tidy.sh || status=1
stage "Linux tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
ctest --preset sanitize --parallel 2 -LE wayland || status=1
# The sanitizers replace the C library's allocator, so how the program's heap gives memory back is
# checked in the plain Release tree.
stage "the heap's give-back with the C library's own allocator (Release)"
{ cmake --build --preset linux --target test_working_set >/dev/null && ctest --preset linux -R linux.working_set; } ||
  status=1
stage "Wayland backends, each under its compositor, headless (sway, mutter, kwin)"
ctest --preset sanitize --parallel 2 -L wayland || status=1
stage "fuzz targets, 10 s each"
bash scripts/fuzz.sh 10 || status=1
stage "the run command without a display"
bash tests/run/check-run.sh || status=1
stage "Linux package"
{ bash scripts/package.sh && bash tests/package/check-deb.sh build/linux/package/orvalen_*.deb; } || status=1
stage "Windows tests (mingw-w64 build under Wine)"
ctest --preset win || status=1
stage "done, exit $status"
exit $status
