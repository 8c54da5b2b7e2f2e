#!/usr/bin/env bash
# Prints, for every ambience loop in assets/sounds: its length, the step at its join against
# the steps inside it, the shortest lag at which its level envelope (1 s RMS) comes back
# with a correlation above 0.9, the encoder bursts the loop tests look for, and the part of
# its power below 20 and 40 Hz (the loops are high-passed at 30 Hz when they are made).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" --target velmora-loops >/dev/null
exec "$top/build/velmora-loops" --report "$top"/assets/sounds/*.m4a
