#!/usr/bin/env bash
# The overlay demo on a desktop, with a check that clicks go through the overlay: each
# ordinary window is clicked in its middle (where no snow lies, so the overlay ignores the
# mouse) and must become the active window. Meant to run inside desktop-run, e.g.
#   /work/shared/tools/desktop-run --compositor --windows --seconds 40 -- \
#       tools/overlaydemo/click-through.sh build/velmora-overlay-demo [demo options]
set -u
demo=$1
shift
"$demo" "$@" &
pid=$!
sleep 5
for w in $(xdotool search --onlyvisible --class xlogo); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep 0.7
  active=$(xdotool getactivewindow 2>/dev/null || echo none)
  if [[ $active == "$w" ]]; then
    echo "click-through: window $w at $X,$Y got the click"
  else
    echo "click-through: window $w at $X,$Y did NOT get the click (active: $active)"
  fi
done
xdotool mousemove 5 5
wait "$pid"
