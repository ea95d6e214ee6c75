#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev
  libfox-1.6-dev libx11-dev
  gettext tzdata locales
  xvfb xauth x11-utils xdotool imagemagick
  srecord binutils groff-base procps psmisc iproute2
  clang libclang-rt-14-dev clang-format
  fp-utils-3.2.2 xchm
  dpkg-dev file lintian desktop-file-utils shared-mime-info
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
