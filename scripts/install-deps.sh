#!/usr/bin/env bash
# Installs every Debian package the program, its tests and benchmarks need.
# Idempotent: packages already present are left alone, so a second run is quick.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6opengl6-dev libgl-dev
  libmariadbd-dev mariadb-server-core mariadb-client-core mariadb-client
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libopenjp2-7-dev
  libsane-dev sane-utils
  libxlsxwriter-dev libsodium-dev wv unzip
  qt6-translations-l10n
  xvfb xauth fonts-dejavu-core
  imagemagick
  e2fsprogs mount
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  # Installing needs root; without sudo there is no way to get it from here.
  echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
  echo "Installing them needs root. Run this script as root (or install sudo), or ask the administrator to run:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
