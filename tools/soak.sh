#!/usr/bin/env bash
# Soak run: the program on a throw-away desktop (Xvfb, openbox, xcompmgr, a JACK dummy server for
# sound) with the heaviest settings, sampling resident memory, CPU and open file
# descriptors every INTERVAL seconds. First snow at the highest amount with frost over the
# fireplace, then (with --scenes) each lofi scene in turn with its sound on, one program
# run per phase. Ends with a table per phase and the growth per hour after warm-up.
#   tools/soak.sh [--minutes N] [--warmup N] [--interval S] [--scenes] [--scene-minutes N]
#                 [--scene-warmup N] [--no-snow] [--only ID,ID...] [--program PATH]
# --minutes is the snow phase's length (default 60), --warmup the minutes left out of its
# growth (default 5), --interval the seconds between samples (default 30). Scene phases
# last --scene-minutes (default: --minutes) with --scene-warmup (default: --warmup);
# --no-snow runs the scene phases only (e.g. beside a separate long snow run); --only
# limits the scene phases to the scenes named.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=60 warmup=5 interval=30 scenes=0 snow=1 scene_minutes='' scene_warmup='' only='' program=$top/build/velmora
while (($#)); do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --interval) interval=$2; shift 2 ;;
    --scenes) scenes=1; shift ;;
    --scene-minutes) scene_minutes=$2; shift 2 ;;
    --scene-warmup) scene_warmup=$2; shift 2 ;;
    --no-snow) snow=0; shift ;;
    --only) only=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
  esac
done
scene_minutes=${scene_minutes:-$minutes} scene_warmup=${scene_warmup:-$warmup}
((snow || scenes)) || { echo "soak: --no-snow without --scenes leaves nothing to run" >&2; exit 2; }
[[ -x $program ]] || { echo "soak: no program at $program (build it first)" >&2; exit 2; }
for tool in Xvfb openbox xcompmgr jackd jack_lsp; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (tools/install-deps.sh --tests)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/velmora-soak.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A private display and window manager, and a JACK server of our own with no sound card.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
# The overlays (snow, frost) need a compositing manager.
xcompmgr >/dev/null 2>&1 &
pids+=($!)
# Named after the display, not the process: JACK keeps a few server slots in shared memory and
# reuses a slot only under the same name, so a run killed before its server said goodbye
# would otherwise hold a slot for good ("Too many servers already active").
export JACK_DEFAULT_SERVER=velmora-soak-${DISPLAY#:}
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
# On a busy machine the server takes a while: the program opens its sound device once,
# so wait for the playback ports before starting it.
for _ in $(seq 120); do
  jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && break
  sleep 0.5
done
jack_lsp 2>/dev/null | grep -q '^system:playback_1$' || { echo "soak: the JACK server did not start (see $work/jackd.log)" >&2; exit 1; }

phases=()
((snow)) && phases=(snow)
if ((scenes)); then
  mapfile -t ids < <(grep -o 'scene(QStringLiteral("[a-z]*")' "$top/src/scenes/LofiCatalog.cpp" | grep -o '"[a-z]*"' | tr -d '"')
  for id in "${ids[@]}"; do
    [[ -z $only || ,$only, == *,$id,* ]] && phases+=("$id")
  done
fi

# One phase: a fresh user with the phase's settings, the program run for --minutes.
run_phase() {
  local phase=$1 home=$work/home-$1
  mkdir -p "$home/.config/velmora" "$home/runtime"
  chmod 700 "$home/runtime"
  local scene=''
  [[ $phase != snow ]] && scene=", \"lofiScene\": \"$phase\", \"lofiSound\": true"
  cat >"$home/.config/velmora/defaults.json" <<JSON
{"migratedFromTolvek": true, "snowOn": true, "snowAmount": 1000, "frost": true, "frostAmount": 1,
 "mistAmount": 1, "sound": true, "rainSound": true, "roomOn": false, "updates.launchedBefore": true,
 "updates.automaticChecks": false$scene}
JSON
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime \
    "$program" >"$work/$phase.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  local ticks; ticks=$(getconf CLK_TCK)
  local length=$minutes
  [[ $phase != snow ]] && length=$scene_minutes
  local samples=$((length * 60 / interval)) last_cpu='' last_t=''
  : >"$work/$phase.samples"
  for ((i = 0; i <= samples; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "soak: the program ended during $phase (see $work/$phase.log)" >&2; return 1
    fi
    local now; now=$(date +%s.%N)
    local rss; rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    local cpu; cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    local fds; fds=$(ls "/proc/$pid/fd" | wc -l)
    # Anonymous memory (heap, driver buffers) apart from mapped files (code paged in as new
    # paths run), so a rise can be told apart.
    local anon file; read -r anon file < <(awk '/^RssAnon/ {a = $2} /^RssFile/ {f = $2} END {print a, f}' "/proc/$pid/status")
    local share='-'
    [[ -n $last_cpu ]] && share=$(awk -v c="$cpu" -v lc="$last_cpu" -v t="$now" -v lt="$last_t" -v k="$ticks" \
      'BEGIN {printf "%.1f", 100 * (c - lc) / k / (t - lt)}')
    echo "$((i * interval)) $rss $share $fds $anon $file" >>"$work/$phase.samples"
    last_cpu=$cpu last_t=$now
    ((i < samples)) && sleep "$interval"
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

summary=()
for phase in "${phases[@]}"; do
  run_phase "$phase" || { summary+=("$phase: ended early"); continue; }
  echo "== $phase: seconds, RSS kB, CPU % of one core, open fds, anonymous kB, file-backed kB"
  cat "$work/$phase.samples"
  # Least-squares slope of RSS over time after warm-up, in MB per hour; fds min and max.
  w=$warmup
  [[ $phase != snow ]] && w=$scene_warmup
  summary+=("$(awk -v w=$((w * 60)) -v p="$phase" '
    $1 >= w { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2; sa += $5; sxa += $1 * $5
              if (f == "" || $4 < f) f = $4; if ($4 > F) F = $4
              if ($3 != "-") { c += $3; cn++ } }
    END { if (n < 2) { print p ": too short for a growth figure"; exit }
          s = (n * sxy - sx * sy) / (n * sxx - sx * sx)
          a = (n * sxa - sx * sa) / (n * sxx - sx * sx)
          printf "%s: RSS growth %.2f MB/h (anonymous %.2f) after %d min warm-up (%d samples), CPU %.1f%%, fds %d..%d\n",
                 p, s * 3600 / 1024, a * 3600 / 1024, w / 60, n, cn ? c / cn : 0, f, F }' "$work/$phase.samples")")
done
echo "== growth after warm-up"
printf '%s\n' "${summary[@]}"
echo "(samples and logs in $work)"
