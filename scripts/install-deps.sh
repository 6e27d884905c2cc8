#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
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
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
