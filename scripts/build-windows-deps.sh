#!/usr/bin/env bash
# Builds the Windows toolchain the program links against (Qt base, libjpeg-turbo) from Debian's
# own source packages with the mingw-w64 cross compiler, into a cache folder outside the clone that is
# keyed by the versions and reused when present.
#
#   scripts/build-windows-deps.sh              build when missing, then print nothing but stage times
#   scripts/build-windows-deps.sh --prefix     print the cache folder (no build)
#   scripts/build-windows-deps.sh --ready      exit 0 when the cache is complete (no build)
#
# ORVALEN_WIN_CACHE overrides the cache root; ORVALEN_WIN_JOBS the parallel jobs (default: one per processor).
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)

QT_VERSION=6.4.2
QT_BASE_DEB=6.4.2+dfsg-10
JPEG_DEB=1:2.1.5-2
# Raise when the feature set, the patches or the flags below change: a new key builds a new cache.
RECIPE=3

cache_root=${ORVALEN_WIN_CACHE:-/var/cache/orvalen-windows}
key="qt${QT_VERSION}-base${QT_BASE_DEB##*-}-jpeg${JPEG_DEB#*:}-gcc12posix-r${RECIPE}"
prefix="$cache_root/$key"

if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = "--ready" ]; then
  [ -f "$prefix/.complete" ]
  exit
fi

if [ -f "$prefix/.complete" ]; then
  echo "Windows toolchain: reusing $prefix"
  exit 0
fi

jobs=${ORVALEN_WIN_JOBS:-$(nproc)}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO mkdir -p "$cache_root"
$SUDO chown "$(id -u):$(id -g)" "$cache_root"

# One build at a time: a second caller waits and then finds the finished cache.
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "Windows toolchain: reusing $prefix"
  exit 0
fi

stage_start=$SECONDS
total_start=$SECONDS
stage() { # prints how long the previous stage took, then names the next one
  echo "== windows deps ($((SECONDS - stage_start)) s) $1"
  stage_start=$SECONDS
}

work="$cache_root/build-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"

stage "sources"
# Debian's source entries for the same archive and suites as the binary ones.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
  $SUDO apt-get update -q
fi
(
  cd "$work"
  apt-get source -q "qt6-base=$QT_BASE_DEB" >/dev/null
  apt-get source -q "libjpeg-turbo=$JPEG_DEB" >/dev/null
)
qtbase_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
jpeg_src=$(find "$work" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
[ -d "$qtbase_src" ] && [ -d "$jpeg_src" ] || {
  echo "source packages missing" >&2
  exit 1
}

# The toolchain file stays in the cache: Qt's own toolchain file records its path.
toolchain="$prefix/mingw-w64-posix.cmake"
cp "$tree/cmake/mingw-w64-compilers.cmake" "$toolchain"

stage "patch qtbase (the +dfsg tarball has no WinTab headers)"
# Only the WinTab tablet code goes; pen and touch still arrive through WM_POINTER.
win_plugin="$qtbase_src/src/plugins/platforms/windows"
python3 - "$win_plugin" "$qtbase_src/src/plugins/platforms/direct2d" <<'EOF'
import pathlib, re, sys
win, d2d = map(pathlib.Path, sys.argv[1:3])
def patch(path, old, new, count=None):
    text = path.read_text()
    n = text.count(old)
    if n == 0 or (count is not None and n != count):
        sys.exit(f"patch did not apply: {path}: {old!r} found {n} times")
    path.write_text(text.replace(old, new))
for cml in (win / "CMakeLists.txt", d2d / "CMakeLists.txt"):
    text = cml.read_text()
    new, n = re.subn(r"(qt_internal_extend_target\([^)]*?CONDITION) QT_FEATURE_tabletevent", r"\1 FALSE", text)
    if n == 0 and cml.parent == win:
        sys.exit(f"patch did not apply: {cml}")
    cml.write_text(new)
for name in ("qwindowscontext.cpp", "qwindowspointerhandler.cpp"):
    path = win / name
    text = path.read_text()
    n = text.count("QT_CONFIG(tabletevent)")
    if n == 0:
        sys.exit(f"patch did not apply: {path}")
    path.write_text(text.replace("QT_CONFIG(tabletevent)", "0 /* no WinTab */"))
EOF
grep -q "no WinTab" "$win_plugin/qwindowscontext.cpp"

# Without Direct2D the DirectWrite 3 font database is not built into Qt Gui, yet the windows platform
# plugin would still ask for it (an undefined reference when it links): GDI fonts it is.
# -O1 instead of Qt's -O2/-O3: the build takes about a third less time, and the program's few widgets
# and requests do not feel the difference.
sed -i -E 's/(set\(QT_CFLAGS_OPTIMIZE(_FULL)? )"-O[23]"\)/\1"-O1")/' "$qtbase_src/cmake/QtCompilerOptimization.cmake"
grep -q 'QT_CFLAGS_OPTIMIZE_FULL "-O1"' "$qtbase_src/cmake/QtCompilerOptimization.cmake"

# A compiler cache of its own: a second build of the same recipe (a changed step further on) is quick.
export CCACHE_DIR="$cache_root/ccache" CCACHE_BASEDIR="$work" CCACHE_MAXSIZE=3G

stage "configure qtbase"
mkdir -p "$work/qtbase-build"
(
  cd "$work/qtbase-build"
  "$qtbase_src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
    -release -shared -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-feature-sql -no-feature-printsupport -no-feature-vulkan \
    -no-feature-testlib -no-feature-xml -no-feature-direct2d \
    -no-feature-graphicsview -no-feature-mdiarea -no-feature-calendarwidget -no-feature-datetimeedit \
    -no-feature-directwrite3 -no-feature-wizard -no-feature-fontdialog -no-feature-colordialog -no-feature-textodfwriter \
    -schannel -no-openssl \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -no-zstd -no-icu \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/qtbase-configure.log" 2>&1 ||
    {
      tail -40 "$work/qtbase-configure.log" >&2
      exit 1
    }
)

stage "build qtbase"
cmake --build "$work/qtbase-build" --parallel "$jobs" >"$work/qtbase-build.log" 2>&1 || {
  grep -B2 -A20 -m3 'FAILED\|error:' "$work/qtbase-build.log" >&2 || tail -40 "$work/qtbase-build.log" >&2
  exit 1
}

stage "install qtbase"
cmake --install "$work/qtbase-build" >/dev/null

stage "build libjpeg-turbo"
# No nasm here: the portable C code paths.
cmake -S "$jpeg_src" -B "$work/jpeg-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DWITH_SIMD=OFF \
  -DENABLE_STATIC=OFF -DWITH_JPEG8=OFF >"$work/jpeg-configure.log" 2>&1 || {
  tail -40 "$work/jpeg-configure.log" >&2
  exit 1
}
cmake --build "$work/jpeg-build" --parallel "$jobs" >"$work/jpeg-build.log" 2>&1 || {
  tail -40 "$work/jpeg-build.log" >&2
  exit 1
}
cmake --install "$work/jpeg-build" >/dev/null

stage "strip and clean up"
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
rm -rf "$work"
touch "$prefix/.complete"
stage "Windows toolchain ready in $((SECONDS - total_start)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
