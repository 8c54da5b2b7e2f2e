#!/usr/bin/env bash
# Runs every fuzz target (or those named) for a given number of seconds each, from seed
# corpora made of the committed assets and seeds, after replaying every kept regression
# input. Builds the fuzzing configuration (clang, ASan + UBSan) in build-fuzz first.
#   tools/fuzz.sh [-j N] [-n INPUTS] SECONDS [TARGET...]
# With -n a target also stops once it has run INPUTS inputs (whichever comes first).
# Targets: room_layout dropped_files settings custom_docks update_feed update_archive window_list
# (window_list needs an X server: it runs under its own Xvfb). Prints one line per target:
# inputs run, coverage reached, corpus size. Exits non-zero on any crash, hang or
# sanitizer report; the input is left in build-fuzz/fuzz/findings/. Logs go to
# build-fuzz/fuzz/<target>.log, or to $VELMORA_FUZZ_LOGS when set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=3 runs=-1
while [[ ${1:-} == -[jn] ]]; do
  case $1 in -j) jobs=$2 ;; -n) runs=$2 ;; esac
  shift 2
done
seconds=${1:?usage: tools/fuzz.sh [-j N] [-n INPUTS] SECONDS [TARGET...]}
shift
targets=("$@")
((${#targets[@]})) || targets=(room_layout dropped_files settings custom_docks update_feed update_archive window_list)

build=${VELMORA_FUZZ_BUILD:-$top/build-fuzz}
if [[ ! -f $build/CMakeCache.txt ]]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target velmora_fuzz -j "$jobs" >/dev/null

work=$build/fuzz
mkdir -p "$work/findings"
export QT_QPA_PLATFORM=offscreen
# Several readers write a file per input: a memory-backed temporary folder runs them faster.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
# Qt warns on every broken file name the fuzzer makes up, and the program reports every
# damaged file it meets (dropped from the logs below); quiet keeps the logs readable.
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-default.warning=false}
# Leaks are reported separately by ASan at exit and Qt keeps caches: only crashes count.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Seeds: the committed assets and fixtures each reader meets, and fuzz/seeds/<target>.
seed() {
  local target=$1 dir=$work/seeds/$target
  rm -rf "$dir"; mkdir -p "$dir"
  [[ -d $top/fuzz/seeds/$target ]] && cp "$top/fuzz/seeds/$target"/* "$dir"/
  case $target in
    room_layout)
      for f in "$top"/assets/rooms/*/layout.json; do cp "$f" "$dir/$(basename "$(dirname "$f")").json"; done ;;
    update_archive)
      # A package laid out like the installed program, plain and compressed.
      local pkg; pkg=$(mktemp -d)
      mkdir -p "$pkg/bin" "$pkg/share/velmora/rooms/lodge"
      echo 0.2.0 >"$pkg/VERSION"
      printf '#!/bin/sh\nexit 0\n' >"$pkg/bin/velmora"
      cp "$top/assets/rooms/lodge/layout.json" "$pkg/share/velmora/rooms/lodge/"
      tar -C "$pkg" -cf "$dir/package.tar" VERSION bin share
      tar -C "$pkg" -czf "$dir/package.tar.gz" VERSION bin share
      # Names past the header's 100 bytes: the GNU long-name and the pax extended headers.
      local long=share/velmora/rooms/lodge/a-folder-with-a-name-long-enough-to-need-more-than-the-header-holds
      mkdir -p "$pkg/$long"
      echo x >"$pkg/$long/picture-with-a-long-name.txt"
      tar -C "$pkg" --format=gnu -cf "$dir/package-long-gnu.tar" VERSION "$long"
      tar -C "$pkg" --format=pax -cf "$dir/package-long-pax.tar" VERSION "$long"
      rm -rf "$pkg" ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  exe=$work/fuzz_$target
  [[ -x $exe ]] || { echo "$target: no such target" >&2; status=1; continue; }
  seed "$target"
  corpus=$work/corpus/$target
  mkdir -p "$corpus"
  run=("$exe")
  [[ $target == window_list ]] && run=(env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$exe")
  logs=${VELMORA_FUZZ_LOGS:-$work}
  mkdir -p "$logs"
  log=$logs/$target.log
  regressions=$top/fuzz/regressions/$target
  if [[ -d $regressions ]] && compgen -G "$regressions/*" >/dev/null; then
    if ! "${run[@]}" -runs=1 "$regressions"/* >"$log" 2>&1; then
      echo "$target: a kept regression input fails again (see $log)"; status=1; continue
    fi
  fi
  if "${run[@]}" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$work/findings/$target-" \
       "$corpus" "$work/seeds/$target" 2>&1 | grep --line-buffered -v '^Velmora: ' >"$log"; then
    inputs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || echo 'cov: ?')
    elapsed=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "$seconds")
    echo "$target: $inputs inputs in ${elapsed}s, $cov, corpus $(ls "$corpus" | wc -l) files"
  else
    echo "$target: FAILED (see $log; input in $work/findings/)"; status=1
  fi
done
exit $status
