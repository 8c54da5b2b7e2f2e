#!/usr/bin/env bash
# Builds Velmora and runs every test. Tests that need an X server or OpenGL run on a
# private Xvfb display started here (Mesa's software renderer).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" --tests
cd "$top/build"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
  ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
