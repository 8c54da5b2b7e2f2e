#!/usr/bin/env bash
# Tries the Debian package as a new user of Debian 12 gets it. Builds the package
# (tools/package-deb.sh), makes a clean bookworm root (debootstrap --variant=minbase, from
# the Debian archive only), installs the package there with apt-get and its Depends only
# (no Recommends), then starts the installed program in that root as a fresh user with
# --show-welcome on a private X server of this machine, and checks that the tour window's
# picture is not blank. Needs root (debootstrap, chroot) and the network to the archive.
#
#   tools/debian12-check.sh [--keep]
#
# --keep leaves the work folder (the root, the logs, the tour window's picture) in place.
# VELMORA_DEBIAN_MIRROR names another archive (default http://deb.debian.org/debian).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
keep=0
for option in "$@"; do
  case $option in
    --keep) keep=1 ;;
    *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
  esac
done
if [[ $(id -u) -ne 0 ]]; then
  exec sudo --preserve-env=VELMORA_DEBIAN_MIRROR "$0" "$@"
fi
mirror=${VELMORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}

"$top/tools/install-deps.sh" --clean-root
echo "== building the package"
deb=$("$top/tools/package-deb.sh" | tail -n 1)
echo "$deb"

work=$(mktemp -d /var/tmp/velmora-debian12.XXXXXX)
root=$work/root
xvfb_pid="" program_pid=""
finish() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if ((keep)); then
    echo "kept: $work"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap finish EXIT

# Runs a command inside the root (chroot's options first), in a mount namespace of its own:
# /proc, /dev and the X servers' sockets are mounted there and vanish with it.
in_root() {
  local options=()
  while [[ $1 == --* ]]; do options+=("$1"); shift; done
  unshare --mount --propagation private -- sh -c '
    root=$1
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
      mkdir -p "$root/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" &&
      shift && exec chroot "$@"' sh "$root" "${options[@]}" "$root" "$@"
}

echo "== a clean Debian 12 root (debootstrap minbase bookworm from $mirror)"
if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -n 20 "$work/debootstrap.log" >&2
  echo "debootstrap failed: is $mirror reachable?" >&2
  exit 1
fi
echo "$(in_root dpkg-query -W | wc -l) packages"

echo "== apt-get install --no-install-recommends ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
before=$(in_root dpkg-query -W | wc -l)
if ! in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1; then
  tail -n 30 "$work/install.log" >&2
  exit 1
fi
echo "installed velmora $(in_root dpkg-query -W -f='${Version}' velmora) with $(($(in_root dpkg-query -W | wc -l) - before - 1)) packages it depends on"

# A private X server of this machine; its screen is a file the picture is read from.
echo "== the installed program with --show-welcome, as a new user"
mkdir -p "$work/screen"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -fbdir "$work/screen" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 60; i++)); do
  display=$(cat "$work/display")
  [[ -n $display ]] && break
  sleep 1
done
[[ -n $display ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
echo "display :$display"

in_root useradd --create-home --uid 4242 newuser
in_root install -d -o 4242 -g 4242 -m 700 /run/user/4242
in_root --userspec=4242:4242 env -i PATH=/usr/bin:/bin HOME=/home/newuser USER=newuser \
  LANG=C.UTF-8 DISPLAY=":$display" XDG_RUNTIME_DIR=/run/user/4242 TOLVEK_NO_AUDIO=1 \
  velmora --show-welcome >"$work/velmora.log" 2>&1 &
program_pid=$!

# The tour window, then its picture, until it shows more than a blank: up to two minutes on
# a loaded machine with the software renderer.
verdict=""
for ((i = 0; i < 120; i++)); do
  sleep 1
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "the program ended early:" >&2
    cat "$work/velmora.log" >&2
    exit 1
  fi
  window=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^Welcome to Velmora$' 2>/dev/null | head -n 1) || true
  [[ -n $window ]] || continue
  eval "$(DISPLAY=":$display" xdotool getwindowgeometry --shell "$window")"
  if verdict=$(python3 "$top/tools/screen-picture.py" "$work/screen/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" \
      "$work/tour-window.png"); then
    break
  fi
done
echo "${verdict:-no tour window appeared}"
echo "program output:"
sed 's/^/  /' "$work/velmora.log"
kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null || true
program_pid=""
if [[ $verdict != "not blank:"* ]]; then
  echo "FAILED: the tour window is blank or missing" >&2
  keep=1
  exit 1
fi
cp "$work/tour-window.png" "$top/build-package/debian12-tour-window.png"
echo "PASSED: the tour window's picture is in $top/build-package/debian12-tour-window.png"
