#!/usr/bin/env bash
# Installs every Debian package the build, the app and the tests need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-pdf-dev qt6-tools-dev qt6-l10n-tools qt6-declarative-dev-tools
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtqml-models
  qml6-module-qt-labs-folderlistmodel
  qml6-module-qttest qml6-module-qtquick-pdf qt6-qpa-plugins
  libgl-dev libxkbcommon-dev libicu-dev libx11-dev libxcb1-dev libglib2.0-dev
  xvfb xauth xdotool poppler-utils fonts-lmodern zlib1g-dev python3-fonttools
  qt6-translations-l10n
  clang libclang-rt-14-dev
  lua5.4
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
