#!/usr/bin/env bash
# Opens the demo's status menu from a real tray on a throw-away X desktop and takes a
# screenshot: Xvfb, openbox, the trayer tray host (Debian package "trayer"), the demo,
# a click on its tray icon, then optionally a hover over a submenu.
#
#   tray-shot.sh OUT.png [--hover "X,Y;X,Y"] [demo options...]
# Needs: xvfb openbox trayer xdotool imagemagick.
set -euo pipefail
out=$1; shift
hover=
if [[ ${1:-} == --hover ]]; then hover=$2; shift 2; fi
demo=${DEMO:-$(cd "$(dirname "$0")/../.." && pwd)/build/velmora-menu-demo}
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
d=120
while [[ -e /tmp/.X11-unix/X$d || -e /tmp/.X$d-lock ]]; do d=$((d + 1)); done
Xvfb ":$d" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=":$d"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5
xsetroot -solid '#5a6b7d'
trayer --edge top --align right --widthtype request --height 28 --tint 0x303030 --transparent true --alpha 0 \
  --SetDockType true >/dev/null 2>&1 & pids+=($!)
sleep 1
"$demo" "$@" 2>/tmp/menu-demo.err & pids+=($!)
sleep 2
# The tray holds only the demo's icon: click the middle of the tray's window.
tray=$(xdotool search --onlyvisible --class trayer 2>/dev/null | head -1 || true)
if [[ -z $tray ]]; then
  echo "no tray found" >&2
  import -window root "$out"; exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 1
# Points to hover in turn ("X,Y;X,Y"), to open submenus.
IFS=';' read -ra points <<<"$hover"
for point in "${points[@]}"; do
  xdotool mousemove ${point/,/ }
  sleep 0.6
  # Slide along the item towards its submenu, as a user would.
  xdotool mousemove_relative 40 0
  sleep 1
done
import -window root "$out"
echo "screenshot: $out"
cat /tmp/menu-demo.err
