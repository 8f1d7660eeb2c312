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
  locales
  qt6-translations-l10n
  xvfb xauth fonts-dejavu-core
  imagemagick
  e2fsprogs mount
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The program's users run a Russian desktop, and the tests make its files under
# that desktop's decimal comma: the Russian UTF-8 locale is generated where the
# system lacks it.
russian_locale_missing() { ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; }

[ ${#missing[@]} -eq 0 ] && ! russian_locale_missing && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  # Installing needs root; without sudo there is no way to get it from here.
  if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
  else
    echo "install-deps.sh: the locale ru_RU.UTF-8 is missing" >&2
  fi
  echo "Installing them needs root. Run this script as root (or install sudo), or ask the administrator to run:" >&2
  [ ${#missing[@]} -gt 0 ] && echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if russian_locale_missing; then
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
