#!/usr/bin/env bash
# The two set-up commands and the Linux package on a Debian system that has nothing but what they
# install: a clean root made with mmdebstrap from the archive this machine's apt uses.
#   1. README's run command without a display, in a clean root, until it has saved both pictures;
#   2. in the same root, the test command's packages (scripts/install-deps.sh) and the configure step of
#      every preset, so that a package the scripts do not install fails here;
#   3. the package (DEB, by default build/linux/package/orvalen_*.deb) installed with apt-get into a
#      second clean root, answering --version and started on a virtual display, where it must reach an
#      https service whose certificate the system trusts (tests/clean-root/check-installed-package.sh).
#
#   check-clean-root.sh [--package-only] [DEB]      as root; prints each step's time
#
# The root's tarball is kept for a day in $ORVALEN_CLEAN_ROOT_CACHE (/var/cache/orvalen-clean-root), and
# so are the packages the roots download. Each root runs in mount and process namespaces of its own: its
# mounts and processes end with it, whichever way the check ends.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
cache=${ORVALEN_CLEAN_ROOT_CACHE:-/var/cache/orvalen-clean-root}

say() { echo "clean-root: $*"; }
fail() {
  echo "clean-root: FAIL: $*" >&2
  exit 1
}
step_start=$SECONDS
step() { # prints how long the previous step took, then names the next one
  echo "== clean root ($((SECONDS - step_start)) s) $1"
  step_start=$SECONDS
}
[ "$(id -u)" = 0 ] || fail "needs root (it makes and enters Debian roots)"
command -v mmdebstrap >/dev/null || fail "mmdebstrap is not installed (bash scripts/install-deps.sh installs it)"

package_only=""
if [ "${1:-}" = --package-only ]; then
  package_only=1
  shift
fi
deb=""
if [ $# -gt 0 ]; then
  deb=$(realpath "$1")
else
  deb=$(ls "$repo"/build/linux/package/orvalen_*.deb 2>/dev/null | head -1 || true)
fi
[ -z "$deb" ] || [ -f "$deb" ] || fail "no package $deb"

work=$(mktemp -d /var/tmp/orvalen-clean-root.XXXXXX)
# Nothing is ever mounted under $work in this namespace, so removing it cannot reach outside.
trap 'rm -rf --one-file-system "$work"' EXIT

# The archive: the binary package sources this machine's apt reads, and the options it reads them with
# (a snapshot archive, say, whose Release files are past their validity).
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  if grep -Eq '^[[:space:]]*deb[[:space:]]|^Types:(.*[[:space:]])?deb([[:space:]]|$)' "$f"; then sources+=("$f"); fi
done
[ ${#sources[@]} -gt 0 ] || fail "no binary package sources in /etc/apt"
suite=$(awk '/^Suites:/ { print $2; exit }
             /^[[:space:]]*deb[[:space:]]/ { for (i = 2; i < NF; i++) if ($i ~ /:\/\//) { print $(i + 1); exit } }' \
  "${sources[@]}")
[ -n "$suite" ] || suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
aptopts=()
while IFS= read -r line; do aptopts+=("--aptopt=$line"); done < <(
  apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' || true)

step "the clean root ($suite, from this machine's package sources)"
mkdir -p "$cache/archives"
# Raise when the way the root is made changes: a new key makes a new root.
recipe="minbase 1"
key=$( (echo "$recipe" && cat "${sources[@]}") | sha256sum | cut -c1-16)
tarball="$cache/root-$suite-$key.tar"
if [ -z "$(find "$tarball" -mmin -1440 2>/dev/null)" ]; then
  rm -f "$cache"/root-*.tar
  mmdebstrap --quiet --variant=minbase --format=tar --skip=output/dev "${aptopts[@]}" "$suite" \
    "$work/root.tar" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 || { cat "$work/mmdebstrap.log" >&2; fail "mmdebstrap"; }
  mv "$work/root.tar" "$tarball"
  say "made $(basename "$tarball")"
else
  say "reusing $(basename "$tarball") (made less than a day ago)"
fi

new_root() { # new_root DIR: a fresh copy of the clean root
  mkdir -p "$1"
  tar -C "$1" -xf "$tarball"
  cat /etc/resolv.conf >"$1/etc/resolv.conf"
  # What Debian's installer writes: mmdebstrap leaves the names of this computer to the system it makes.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$1/etc/hosts"
  # A throw-away root: dpkg need not wait for each file to reach the disk.
  echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/unsafe-io"
}

# in_root SECONDS DIR SCRIPT [FOLDER:TARGET[:ro]...]: runs SCRIPT (bash) in DIR as root with /proc, a
# small /dev, /sys read-only, the package cache and the given folders bound in, and nothing of this
# machine's environment; stopped after SECONDS. The namespaces end with SCRIPT, and so does everything it
# mounted or started.
in_root() {
  local limit=$1 dir=$2 script=$3
  shift 3
  timeout "$limit" unshare --mount --propagation private --pid --fork --kill-child bash -euo pipefail -c '
    root=$1 script=$2 archives=$3
    shift 3
    mkdir -p "$root/proc" "$root/sys" "$root/dev"
    mount -t proc proc "$root/proc"
    mount --bind -o ro /sys "$root/sys"
    mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
    for node in null zero full random urandom tty; do
      touch "$root/dev/$node"
      mount --bind "/dev/$node" "$root/dev/$node"
    done
    mkdir -p "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    for bind in "$@"; do
      IFS=: read -r from to mode <<<"$bind"
      mkdir -p "$root$to"
      mount --bind "$from" "$root$to"
      [ "$mode" != ro ] || mount -o remount,bind,ro "$root$to"
    done
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 TERM=dumb /bin/bash -euo pipefail -c "$script"
  ' in-root "$dir" "$script" "$cache/archives" "$@"
}

# The compiler cache this machine's builds fill (compiler and headers are the same packages), so that a
# warm run does not build everything again; a missing package still fails at its configure or compile.
ccache_dir=$(ccache --get-config cache_dir 2>/dev/null || true)
binds=()
if [ -n "$ccache_dir" ]; then
  mkdir -p "$ccache_dir"
  binds+=("$ccache_dir:/root/.cache/ccache")
fi

# The checkout as committed or added (not build/ nor devserver-data/).
copy_checkout() { # copy_checkout DIR
  mkdir -p "$1"
  git -C "$repo" ls-files -z --cached --others --exclude-standard |
    tar -C "$repo" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$1" -xf -
}

if [ -z "$package_only" ]; then
step "the run command without a display, in the clean root (bash scripts/run.sh)"
root=$work/root
new_root "$root"
copy_checkout "$root/src"
status=0
in_root 1800 "$root" '
  cd /src
  ORVALEN_RUN_STOP_AFTER_PICTURES=1 ORVALEN_PICTURE=/src/pictures/window.png bash scripts/run.sh
' "${binds[@]}" >"$work/run.log" 2>&1 || status=$?
grep '^== build' "$work/run.log" || true
if [ $status != 0 ]; then
  tail -60 "$work/run.log" >&2
  tail -30 "$root/src/devserver-data/program.log" >&2 2>/dev/null || true
  fail "the run command failed in the clean root (exit $status)"
fi
bash tests/run/check-pictures.sh "$root/src/pictures/window.png" "$root/src/pictures/window-signed-in.png" ||
  fail "the run command's pictures"
say "both pictures saved"

step "the test command's packages and every preset's configure step, in the same root"
win_binds=()
if bash scripts/build-windows-deps.sh --ready; then
  win_prefix=$(bash scripts/build-windows-deps.sh --prefix)
  win_binds+=("$win_prefix:$win_prefix:ro")
  presets="linux linux-debug sanitize win-layer win"
else
  say "no Windows libraries on this machine: the win preset is not configured"
  presets="linux linux-debug sanitize win-layer"
fi
status=0
in_root 1200 "$root" "
  cd /src
  bash scripts/install-deps.sh >/tmp/install-deps.log 2>&1 || { tail -40 /tmp/install-deps.log; exit 1; }
  echo \"installed the test command's packages (\$SECONDS s)\"
  for preset in $presets; do
    # The Windows build takes the symbol masks from the Linux tree, as the test command builds them.
    [ \$preset != win ] || cmake --build --preset linux --target symbol_masks >/tmp/symbol-masks.log 2>&1 ||
      { tail -40 /tmp/symbol-masks.log; echo 'the symbol masks failed'; exit 1; }
    cmake --preset \$preset >/tmp/configure-\$preset.log 2>&1 ||
      { tail -40 /tmp/configure-\$preset.log; echo \"configure \$preset failed\"; exit 1; }
    echo \"configured \$preset (\$SECONDS s)\"
  done
" "${binds[@]}" "${win_binds[@]}" >"$work/configure.log" 2>&1 || status=$?
cat "$work/configure.log"
[ $status = 0 ] || fail "the test command's packages or a preset's configure step failed in the clean root"
# Removing a root of several GB takes minutes on a slow disk: it goes on beside the package's check.
rm -rf --one-file-system "$root" &
removal=$!
fi

if [ -z "$deb" ]; then
  [ -z "${removal:-}" ] || wait "$removal" || true
  step "done (no package given, none built: its installation was not tried)"
  exit 0
fi
step "the package installed with apt-get into a second clean root, started headless"
root=$work/package-root
new_root "$root"
version=$(sed -n 's/^project(Orvalen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$root/check"
cp "$deb" tests/clean-root/check-installed-package.sh "$root/check/"
status=0
in_root 900 "$root" "
  bash /check/check-installed-package.sh /check/$(basename "$deb") $version
" >"$work/package.log" 2>&1 || status=$?
cat "$work/package.log"
[ $status = 0 ] || fail "the installed package (exit $status)"
say "package $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
step "the first root's removal"
[ -z "${removal:-}" ] || wait "$removal" || true
step "done"
