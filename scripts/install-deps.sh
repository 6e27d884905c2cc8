#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
# Another package job (an unattended upgrade, a second apt) holding the package lock is waited for,
# up to ten minutes, saying which process holds it.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config mold ccache
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n
  libsqlitecpp-dev libsqlite3-dev libicu-dev libssl-dev
  libzint-dev libxlsxwriter-dev libarchive-dev zlib1g-dev pxlib-dev
  firebird-dev libfbclient2 firebird3.0-server-core
  libgtest-dev libgmock-dev
  fonts-noto-cjk fonts-arphic-ukai fontconfig
  xvfb xauth poppler-utils zbar-tools
  clang libclang-rt-14-dev
)
# A package whose triggers are still to run (another job's, run at its end) is installed and usable.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -Eq '^install ok (installed|triggers-pending|triggers-awaited)$' ||
    missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
# The process holding a package lock ("pid command"), nothing when none does: the kernel's lock table
# names it; where that table does not show the lock (a lock on an open file, some containers), a
# running package tool stands for it.
lock_holder() {
  local f inode pid
  for f in "${locks[@]}"; do
    [ -e "$f" ] || continue
    inode=$(stat -c %i "$f")
    pid=$(awk -v inode="$inode" '$2 != "->" { split($6, id, ":"); if (id[3] == inode) { print $5; exit } }' /proc/locks)
    if [ -n "$pid" ] && [ "$pid" -gt 0 ] 2>/dev/null && [ -r "/proc/$pid/cmdline" ]; then
      echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline")"
      return
    fi
  done
  pgrep -a -f '^(/usr/bin/python3 )?(/usr/s?bin/)?(apt|apt-get|aptitude|dpkg|unattended-upgrade)( |$)' | head -n 1 || true
}
wait_limit=600
waited=0
while holder=$(lock_holder) && [ -n "$holder" ]; do
  if [ "$waited" -ge "$wait_limit" ]; then
    echo "install-deps: the package lock is still held after ${wait_limit} s by: $holder" >&2
    echo "install-deps: let that job finish (or stop it), then run this script again." >&2
    exit 1
  fi
  [ $((waited % 30)) -eq 0 ] && echo "install-deps: waiting for the package lock, held by: $holder (${waited} s of ${wait_limit} s)"
  sleep 5
  waited=$((waited + 5))
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
# apt waits on its own for the rest of the ten minutes should another job take the lock in between.
timeout=$((wait_limit - waited))
$SUDO apt-get -o DPkg::Lock::Timeout=$timeout update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=$timeout install -y -qq --no-install-recommends "${missing[@]}"
