#!/usr/bin/env bash
# Builds Velmora and starts it on the current X11 desktop.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" --target velmora
if [[ -z ${DISPLAY:-} ]]; then
  echo "Velmora needs an X11 desktop session: DISPLAY is not set. Run this from your desktop." >&2
  exit 1
fi
exec "$top/build/velmora" "$@"
