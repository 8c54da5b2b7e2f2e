#!/usr/bin/env bash
# Builds the Debian package velmora_<version>_<arch>.deb in the top folder, from a build
# of its own (build-package/, without the tests; stripped in the package). Install it with
#   sudo apt-get install ./velmora_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
build="$top/build-package"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target velmora "$@"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb=$(ls "$build"/package/velmora_*.deb)
cp "$deb" "$top/"
echo "$top/$(basename "$deb")"
