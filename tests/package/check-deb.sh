#!/usr/bin/env bash
# Checks the Linux package:  check-deb.sh orvalen_<version>_<arch>.deb
# - lintian finds no error and no warning in it;
# - its fields and dependencies (the run-time needs dpkg-shlibdeps cannot see among them), and that it
#   holds nothing outside the usual places;
# - its menu entry and AppStream metadata are valid and name each other; its manual page, copyright file
#   and changelog are there and current; the program is built hardened;
# - unpacked into a throw-away root, the program answers --version and --help, and says without a
#   display that it needs a graphical session;
# - as root on a machine without Orvalen installed (CI): installed with apt-get, run from the PATH,
#   removed again, leaving nothing behind.
set -euo pipefail

deb=$(realpath "$1")
version=$(sed -n 's/^project(Orvalen VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
app_id=com.orvalen.Orvalen

for tool in lintian appstreamcli desktop-file-validate readelf; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
# Tags of every level are printed; errors and warnings fail.
lintian --info --fail-on error,warning "$deb" || fail "lintian found errors or warnings"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvalen ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), expected $version"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6network6 libsecret-1-0 qt6-qpa-plugins qt6-wayland ca-certificates fonts-open-sans; do
    grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -qw gnome-keyring <<<"$(field Recommends)" || fail "no Secret Service recommended: $(field Recommends)"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
unexpected=$(grep -v -E '^\./(usr/?|usr/bin/?|usr/bin/orvalen|usr/share/?|usr/share/applications/?|usr/share/applications/'"$app_id"'\.desktop|usr/share/metainfo/?|usr/share/metainfo/'"$app_id"'\.metainfo\.xml|usr/share/man(/man1(/orvalen\.1\.gz)?)?/?|usr/share/doc(/orvalen(/(copyright|changelog\.gz))?)?/?|usr/share/icons(/hicolor(/[0-9]+x[0-9]+(/apps(/orvalen\.png)?)?)?)?/?)$' "$work/contents" || true)
[ -z "$unexpected" ] || fail "files outside the usual places: $unexpected"
for size in 16 24 32 48 64 128 256; do
    grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/orvalen.png" "$work/contents" || fail "no ${size}px icon"
done

dpkg-deb -x "$deb" "$work/root"
share="$work/root/usr/share"
desktop-file-validate "$share/applications/$app_id.desktop" || fail "menu entry not valid"
appstreamcli validate --no-net --strict "$share/metainfo/$app_id.metainfo.xml" || fail "AppStream metadata not valid"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream metadata does not launch the menu entry $app_id.desktop"
grep -q "<release version=\"$version\"" "$share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream metadata has no release $version"

doc="$share/doc/orvalen"
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
[ "$(zcat "$doc/changelog.gz" | head -n 1 | sed -n 's/^orvalen (\([^)]*\)).*/\1/p')" = "$version" ] ||
    fail "the changelog's latest entry is not $version"
man=$(zcat "$share/man/man1/orvalen.1.gz")
for topic in -minimized -version -help policy.conf ORVALEN_SERVICE_URL ORVALEN_WEBSITE_URL tracker.json; do
    grep -qF -- "$topic" <<<"$man" || fail "the manual page does not mention $topic"
done

# As Debian's hardening flags make it: a position-independent executable, its relocations read-only and
# bound at start, the stack protector and the fortified libc calls.
program="$work/root/usr/bin/orvalen"
readelf -h "$program" | grep -q 'Type:.*DYN' || fail "the program is not position-independent"
readelf -l "$program" | grep -q GNU_RELRO || fail "the program has no read-only relocations"
readelf -d "$program" | grep -q 'BIND_NOW' || fail "the program does not bind at start (-z now)"
symbols=$(readelf --dyn-syms -W "$program")
grep -q __stack_chk_fail <<<"$symbols" || fail "the program is built without the stack protector"
grep -q '_chk@' <<<"$symbols" || fail "the program calls no fortified libc functions"

[ "$(env -u DISPLAY "$program" --version)" = "Orvalen $version" ] ||
    fail "the unpacked program did not answer --version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help) || fail "--help did not end with 0"
for option in --minimized --version --help; do
    grep -qF -- "$option" <<<"$help" || fail "--help does not list $option"
done
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
    "$program" >/dev/null 2>"$work/no-display.txt" || status=$?
[ "$status" = 1 ] && grep -q "needs a graphical session" "$work/no-display.txt" ||
    fail "without a display (exit $status): $(cat "$work/no-display.txt")"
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
[ ! -e /usr/bin/orvalen ] && [ ! -e "/usr/share/applications/$app_id.desktop" ] || fail "files left after removal"
echo "installed with apt-get, ran, removed: fine"
