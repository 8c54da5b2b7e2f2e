#!/usr/bin/env bash
# Configures and builds Velmora into build/ (release with debug info). With --tests first,
# the test packages are installed and the tests are built too; the other arguments go to
# `cmake --build` (e.g. --target velmora).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps=() configure=()
if [[ ${1:-} == --tests ]]; then
  shift
  deps=(--tests) configure=(-DVELMORA_TESTS=ON)
fi
"$top/tools/install-deps.sh" "${deps[@]}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$top/build" "$@"
