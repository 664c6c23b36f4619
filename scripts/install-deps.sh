#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
#   scripts/install-deps.sh          everything (the tests, the Windows side, benchmarks)
#   scripts/install-deps.sh --run    only what building and running the program and the service needs
set -euo pipefail

run_packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates ccache
  # application
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qcoro-qt6-dev nlohmann-json3-dev
  libturbojpeg0-dev libsecret-1-dev libglib2.0-dev
  libx11-dev libxext-dev libxtst-dev libxfixes-dev libxcb-screensaver0-dev
  # Wayland: the client library, its code generator and the protocol texts; Qt's Wayland platform
  libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols qt6-wayland
  # development service (its configure step also sets up its tests, on doctest)
  libcpp-httplib-dev libsqlite3-dev libssl-dev openssl doctest-dev
  # the run without a display: a virtual display, a tray host, the keyboard for the demo sign-in
  xvfb xauth x11-utils xdotool trayer curl fonts-dejavu-core fonts-open-sans
)

packages=(
  "${run_packages[@]}"
  # the format and clang-tidy checks, and the test scripts' helpers (pgrep, python3)
  clang-format clang-tidy procps python3
  # the sanitizer and fuzzing build
  clang-14 libclang-rt-14-dev
  # Windows side, built with mingw-w64 and run under Wine
  g++-mingw-w64-x86-64-posix wine64 wine nsis dpkg-dev python3 imagemagick curl osslsigncode
  # the MSI for machine-wide deployment (wixl)
  wixl msitools
  # a compositing manager on the Windows tests' display, as Windows always composites
  xcompmgr
  # headless test environment
  dbus dbus-bin dbus-x11 gnome-keyring libsecret-tools
  # the Wayland backends, each under the compositor it serves, headless; typed input for sway
  sway mutter kwin-wayland wtype
  # a window manager, so the window's fit to the screen is checked with a real frame around it
  openbox
  # the program driven through its accessibility tree
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # beside a real screen reader, its speech written to a file; a window manager, for focus as on a desktop
  orca speech-dispatcher openbox
  # benchmarks; the plot of the real-time soak
  libbenchmark-dev valgrind gnuplot-nox
  # the peer measured beside the program (bench/side_by_side.sh)
  workrave
  # the Linux package (CPack's Debian generator runs file) and its checks
  file desktop-file-utils lintian appstream
  # the clean Debian root that CI builds the run command and the package in
  mmdebstrap
)

if [ "${1:-}" = "--run" ]; then
  packages=("${run_packages[@]}")
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--run]" >&2
  exit 2
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
