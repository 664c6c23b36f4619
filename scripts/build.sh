#!/usr/bin/env bash
# Installs what is missing, then configures and builds the Linux tree (and, with --win, the Windows layer).
#   --run       only what scripts/run.sh runs: the program, the development service and the screen grab
#   --sanitize  the Linux suite and the fuzz targets in the sanitizer tree (preset "sanitize"); the plain
#               Release tree then builds only what other steps take from it: the program, the development
#               service, the screen grab and the symbol masks for the Windows build
#   --win       the Windows program, its installer and the Windows layer (mingw-w64)
# Prints a line when each stage starts and how long the one before took.
set -euo pipefail
cd "$(dirname "$0")/.."

run=0 win=0 sanitize=0
for arg in "$@"; do
  case $arg in
    --run) run=1 ;;
    --win) win=1 ;;
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--run | [--win] [--sanitize]]" >&2; exit 2 ;;
  esac
done
if [ $run = 1 ] && [ $((win + sanitize)) -gt 0 ]; then
  echo "usage: $0 [--run | [--win] [--sanitize]]" >&2
  exit 2
fi

build_start=$SECONDS
stage_start=$SECONDS
stage() { # prints how long the previous stage took, then names the next one
  echo "== build ($((SECONDS - stage_start)) s) $1"
  stage_start=$SECONDS
}

stage "packages"
if [ $run = 1 ]; then bash scripts/install-deps.sh --run; else bash scripts/install-deps.sh; fi

# One compiler cache for every checkout of the tree: paths inside it are hashed relative to here.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
jobs="$(nproc)"

# The Windows libraries take the longest and need nothing of the Linux trees: on a first run they build
# beside them, at a lower priority, so that the Linux build goes nearly as fast as alone and the libraries
# take every core it leaves idle (its configure and link steps, and all of them once it is done).
deps_pid=""
deps_log=""
if [ $win = 1 ] && ! bash scripts/build-windows-deps.sh --ready; then
  stage "the Windows libraries: started beside the Linux build (built once from Debian's sources)"
  deps_log="$(mktemp)"
  nice -n 10 bash scripts/build-windows-deps.sh >"$deps_log" 2>&1 &
  deps_pid=$!
fi

stage "configure the Linux tree"
cmake --preset linux >/dev/null
if [ $run = 1 ]; then
  stage "build the program, the development service and the screen grab (the first build takes a while)"
  cmake --build --preset linux --parallel "$jobs" --target Orvalen orvalen-devserver orvalen-grab-screen
elif [ $sanitize = 1 ]; then
  stage "build the program, the development service and the tools (Release)"
  cmake --build --preset linux --parallel "$jobs" --target Orvalen orvalen-devserver orvalen-grab-screen symbol_masks
  stage "configure and build the sanitizer tree (the Linux suite and the fuzz targets)"
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize --parallel "$jobs"
else
  stage "build the Linux tree"
  cmake --build --preset linux --parallel "$jobs"
fi

if [ $win = 1 ]; then
  if [ -n "$deps_pid" ]; then
    stage "waiting for the Windows libraries"
    deps_status=0
    wait "$deps_pid" || deps_status=$?
    cat "$deps_log"
    rm -f "$deps_log"
    [ $deps_status = 0 ] || { echo "build: the Windows libraries failed (exit $deps_status)" >&2; exit 1; }
  else
    stage "the Windows libraries (built once from Debian's sources, then reused)"
    bash scripts/build-windows-deps.sh
  fi
  stage "build the Windows program and layer"
  cmake --preset win >/dev/null
  cmake --build --preset win --parallel "$jobs"
  # The deployable folder, the installer and the MSI, which the Wine tests run.
  stage "the Windows folder, installer and MSI"
  cmake --build --preset win --target installer msi
fi
stage "built in $((SECONDS - build_start)) s"
