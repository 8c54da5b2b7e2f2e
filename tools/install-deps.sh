#!/usr/bin/env bash
# Installs the Debian 12 packages Velmora needs: to build and run it by default, with
# --tests also what the tests use, with --clean-root what tools/debian12-check.sh uses.
# Idempotent and quiet when everything is already there; waits for another package
# manager run to finish.
set -euo pipefail

# Building and running.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins libgl-dev libgl1-mesa-dri
  qt6-svg-dev libqt6svg6
  qt6-declarative-dev qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-window qml6-module-qtquick-controls qml6-module-qtquick-templates
  libxcb1-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-xfixes0-dev libxcb-shm0-dev libxcb-xkb-dev
  librtaudio-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libasound2-dev libjack-jackd2-dev
  libsodium-dev zlib1g-dev
)
# The tests: GoogleTest, private X servers and window managers with the tools that drive
# them, a JACK server, the desktop-picture settings stores, the fuzzing compiler, and the
# validators of the installed files and the package.
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth tzdata locales openbox xdotool wmctrl dbus-daemon xcompmgr x11-xserver-utils
  jackd2 clang libclang-rt-14-dev
  libglib2.0-bin gsettings-desktop-schemas dconf-cli dconf-gsettings-backend dconf-service
  desktop-file-utils appstream dpkg-dev
)

# tools/debian12-check.sh: a Debian root to install the package in, and a private X server
# with the means to find the tour window and read its picture.
clean_root_packages=(debootstrap xvfb xdotool python3)

for option in "$@"; do
  case $option in
    --tests) packages+=("${test_packages[@]}") ;;
    --clean-root) packages+=("${clean_root_packages[@]}") ;;
    *) echo "usage: $0 [--tests] [--clean-root]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a software centre) holds the package manager's
# locks for a while: wait up to ten minutes rather than fail. apt-get install waits by
# itself; apt-get update does not wait for the package lists' lock, so it is tried again.
wait=600
apt=(apt-get -o DPkg::Lock::Timeout=$wait)
deadline=$((SECONDS + wait)) said=""
until out=$("${sudo[@]}" "${apt[@]}" update -qq 2>&1); do
  if [[ $out != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
    echo "$out" >&2
    exit 1
  fi
  [[ -n $said ]] || { echo "Waiting for another package manager run to finish…"; said=1; }
  sleep 5
done
"${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
