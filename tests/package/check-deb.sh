#!/usr/bin/env bash
# Checks the Linux package:  check-deb.sh orvalen_<version>_<arch>.deb
# - its fields and dependencies, and that it holds nothing outside the usual places;
# - its menu entry is valid;
# - unpacked into a throw-away root, the program starts and answers --version;
# - as root on a machine without Orvalen installed (CI): installed with apt-get, run from the PATH,
#   removed again, leaving nothing behind.
set -euo pipefail

deb=$(realpath "$1")
version=$(sed -n 's/^project(Orvalen VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvalen ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), expected $version"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6network6 libsecret-1-0 qt6-qpa-plugins qt6-wayland; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
unexpected=$(grep -v -E '^\./(usr/?|usr/bin/?|usr/bin/orvalen|usr/share/?|usr/share/applications/?|usr/share/applications/orvalen\.desktop|usr/share/icons(/hicolor(/[0-9]+x[0-9]+(/apps(/orvalen\.png)?)?)?)?/?)$' "$work/contents" || true)
[ -z "$unexpected" ] || fail "files outside the usual places: $unexpected"
for size in 16 24 32 48 64 128 256; do
    grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/orvalen.png" "$work/contents" || fail "no ${size}px icon"
done

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/orvalen.desktop" || fail "menu entry not valid"
[ "$(env -u DISPLAY "$work/root/usr/bin/orvalen" --version)" = "Orvalen $version" ] ||
    fail "the unpacked program did not answer --version"
echo "package contents, fields and the unpacked program: fine"

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: installation with apt-get not tried"
    exit 0
fi
if dpkg-query -W -f='${Status}' orvalen 2>/dev/null | grep -q "install ok installed"; then
    echo "Orvalen is installed on this machine already: installation not tried"
    exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
trap 'dpkg -r orvalen >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
[ "$(command -v orvalen)" = /usr/bin/orvalen ] || fail "orvalen is not on the PATH"
[ "$(env -u DISPLAY orvalen --version)" = "Orvalen $version" ] || fail "the installed program did not answer --version"
dpkg -r orvalen >/dev/null
[ ! -e /usr/bin/orvalen ] && [ ! -e /usr/share/applications/orvalen.desktop ] || fail "files left after removal"
echo "installed with apt-get, ran, removed: fine"
