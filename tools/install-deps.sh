#!/usr/bin/env bash
# Installs every system package Velmora needs to build, run and test on Debian 12.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins libgl-dev libgl1-mesa-dri
  qt6-svg-dev libqt6svg6
  qt6-declarative-dev qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-window qml6-module-qtquick-controls qml6-module-qtquick-templates
  libxcb1-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-xfixes0-dev libxcb-ewmh-dev libx11-xcb-dev libxcb-shm0-dev libxcb-xkb-dev
  librtaudio-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libasound2-dev libjack-jackd2-dev jackd2
  libsodium-dev zlib1g-dev locales
  libgtest-dev libgmock-dev
  xvfb xauth tzdata openbox xdotool wmctrl dbus-daemon xcompmgr clang libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev
  libglib2.0-bin gsettings-desktop-schemas dconf-cli dconf-gsettings-backend dconf-service x11-xserver-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
