#!/usr/bin/env bash
# The CPU table: the program's desktop cases next to the nearest ordinary program doing the same
# kind of thing, each on a throw-away desktop of its own (Xvfb 1920x1080, openbox, Mesa's
# software renderer, xcompmgr where the case says so), measured over --seconds after --warmup.
# Figures are percent of one core: the program (all its threads), its X server, the compositor;
# then the program's memory at the end of the window (RSS, PSS and private dirty, MB, from
# /proc/PID/smaps_rollup) and its first picture: seconds from launch until a grab of the screen
# shows most of it changed and painted (a fresh home each case: empty caches).
# Cases run in the order given, so a case and its peer run one after the other (interleaved);
# with --rounds N the whole list runs N times. Run by hand (not part of CI): missing peers
# (mpv, xsnow, ffmpeg) are installed with apt when run as root.
#
#   tools/cpu-table.sh [--program PATH] [--seconds N] [--warmup N] [--rounds N] [--threads] [CASE...]
#
# With --threads, each case also prints its program's threads that used any CPU in the window
# (name/tid and percent of one core), to see which of them the time goes to.
#
# Cases (default: all of them, in this order):
#   rest            lodge, fire out, no effect, covered by a maximised window
#   xclock          peer: xclock -update 1
#   fireplace-out   fireplace window, fire out, no effect, no compositor
#   lodge-night     the lodge burning at night as the wallpaper, no effect, no compositor
#   mpv             peer: mpv playing a 1080p24 video full screen (--vo=x11), no compositor
#   snow-frost      snow (default amount) and frost, lodge fire out, three windows, compositor
#   maple-leaves    maple by day, leaves falling, fire out, three windows, compositor
#   fireflies       pixelcamp at night, fireflies, fire out, three windows, compositor
#   xsnow           peer: xsnow (snow only), three windows, compositor
#   fireplace-lit   fireplace mode, default effects, fire lit, compositor
#   lodge-night-comp  the lodge burning at night, no effect, compositor
#   lofi-study      the study lofi scene (every effect on, its sound off), no compositor
#   lofi-market     the market lofi scene, as above
#   lofi-train      the night train lofi scene, as above
#   lofi-street     the rainy alley lofi scene, as above
#   lofi-sakura     the sakura river lofi scene, as above
#   lofi-snowstreet the snowy alley lofi scene, as above
#   lofi-veranda    the autumn veranda lofi scene, as above
#   lofi-<scene>    any other of the 24 scenes by its folder name under assets/scenes, as above
#                   (lofi-apartment, lofi-aurora, lofi-bus, …)
#   lofi-covered    the study covered by a maximised window, its sound to a JACK server of its own
#   mpv-ogg         peer: mpv looping an ogg to a JACK server of its own (no window)
#   lofi            shorthand: mpv lofi-study mpv lofi-market mpv lofi-train mpv lofi-covered mpv-ogg
# The JACK cases run jackd with its dummy driver (package jackd2); the jack column is its CPU.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
program=$top/build/velmora seconds=60 warmup=15 rounds=1 threads=0
while (($#)); do
  case $1 in
    --program) program=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --threads) threads=1; shift ;;
    -h|--help) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --*) echo "cpu-table: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
all=(rest xclock fireplace-out lodge-night mpv snow-frost maple-leaves fireflies xsnow fireplace-lit lodge-night-comp
     lofi-study lofi-market lofi-train lofi-street lofi-sakura lofi-snowstreet lofi-veranda lofi-apartment lofi-aurora lofi-greenhouse
     lofi-laundromat lofi-covered mpv-ogg)
cases=()
for c in "$@"; do
  if [[ $c == lofi ]]; then cases+=(mpv lofi-study mpv lofi-market mpv lofi-train mpv lofi-covered mpv-ogg)
  else cases+=("$c"); fi
done
((${#cases[@]})) || cases=("${all[@]}")
is_scene() { [[ $1 == lofi-* && $1 != lofi-covered && -d $top/assets/scenes/${1#lofi-} ]]; }
for c in "${cases[@]}"; do
  [[ " ${all[*]} " == *" $c "* ]] || is_scene "$c" || { echo "cpu-table: unknown case $c" >&2; exit 2; }
done
[[ -x $program ]] || { echo "cpu-table: no program at $program (build it first)" >&2; exit 2; }

# Only what the chosen cases need.
has_case() { local c; for c in "$@"; do [[ " ${cases[*]} " == *" $c "* ]] && return 0; done; return 1; }
packages=(xvfb openbox xcompmgr x11-apps x11-utils xdotool wmctrl imagemagick)
has_case mpv mpv-ogg && packages+=(mpv ffmpeg)
has_case xsnow && packages+=(xsnow)
has_case lofi-covered mpv-ogg && packages+=(jackd2)
need=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if ((${#need[@]})); then
  if ((EUID == 0)); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null 2>&1 \
      || { echo "cpu-table: could not install ${need[*]}" >&2; exit 2; }
  else
    echo "cpu-table: missing ${need[*]} (sudo apt-get install ${need[*]}, or run as root)" >&2; exit 2
  fi
fi
xsnow=$(command -v xsnow || echo /usr/games/xsnow)

work=$(mktemp -d /tmp/velmora-cpu.XXXXXX)
pids=()
stop_all() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# The video the mpv peer plays: 20 s of moving 1080p24 H.264, looped.
video=$work/video.mp4
if [[ " ${cases[*]} " == *" mpv "* ]]; then
  ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=24" -t 20 -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p "$video" || { echo "cpu-table: ffmpeg could not make the video" >&2; exit 2; }
fi

tick=$(getconf CLK_TCK)
# The sound the mpv-ogg peer loops: 20 s of a soft chord, Vorbis.
ogg=$work/loop.ogg
if [[ " ${cases[*]} " == *" mpv-ogg "* ]]; then
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:duration=20" -f lavfi -i "sine=frequency=330:duration=20" \
    -filter_complex amix=inputs=2 -ac 2 -ar 48000 -c:a libvorbis "$ogg" \
    || { echo "cpu-table: ffmpeg could not make the sound" >&2; exit 2; }
fi

# CPU ticks of a process and its children (all threads).
ticks_of() {
  local s=0 p
  for p in "$@"; do
    [[ -n $p ]] || continue
    s=$((s + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo "$s"
}
family() { echo "$1" $(pgrep -P "$1"); }
# "name/tid ticks" for every thread of one process.
thread_ticks() {
  local t
  for t in /proc/$1/task/*/stat; do
    awk '{ s = $0; sub(/^[0-9]+ \(/, "", s); n = substr(s, 1, index(s, ") ") - 1); sub(/^.*\) /, "", s)
           split(s, f, " "); gsub(/ /, "_", n); print n "/" $1, f[12] + f[13] }' "$t" 2>/dev/null
  done
}
# Rss, Pss and Private_Dirty of one process in MB, "- - -" when it is gone.
memory_of() {
  awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} /^Private_Dirty:/ {d = $2}
       END { if (r == "") print "- - -"; else printf "%.0f %.0f %.0f\n", r / 1024, p / 1024, d / 1024 }' \
    "/proc/$1/smaps_rollup" 2>/dev/null || echo "- - -"
}
# Grabs the screen from the launch at $1 (seconds since the epoch) until a grab shows the
# picture: at least 60 % of a sample of pixels (one in 61) differ from the grab $3 taken before
# the launch, in at least 24 colours (a window's plain fill is no picture). Gives up after $2
# seconds; writes the seconds from launch, or -, to $4. ImageMagick's import, not xwd -root:
# a window of another depth (the room is 32-bit) reads back black through the root window.
# A grab takes ~0.2 s, so the figure is that coarse.
grab_screen() { import -window root -depth 8 rgb:- 2>/dev/null; }
first_picture() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
t0, limit, before, out = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4]
def samples(raw):
    if len(raw) != 1920 * 1080 * 3:  # R G B, the desktop's size
        return None
    return [raw[i::61 * 3] for i in range(3)]
def grab():
    return samples(subprocess.run(['import', '-window', 'root', '-depth', '8', 'rgb:-'],
                                  capture_output=True).stdout)
base = samples(open(before, 'rb').read())
result = '-'
while base and time.time() - t0 < limit:
    now = grab()
    if now:
        r, g, b = now
        n = min(len(r), len(base[0]))
        changed = sum(1 for i in range(n) if r[i] != base[0][i] or g[i] != base[1][i] or b[i] != base[2][i])
        colours = len({(r[i] >> 4, g[i] >> 4, b[i] >> 4) for i in range(0, n, 7)})
        if changed >= 0.6 * n and colours >= 24:
            result = '%.2f' % (time.time() - t0)
            break
    time.sleep(0.03)
open(out, 'w').write(result + '\n')
PY
}
percent() { awk -v a="$1" -v b="$2" -v t="$tick" -v n="$seconds" 'BEGIN{printf "%.2f", (b - a) / t / n * 100}'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# A fresh user's settings for the program: a room chosen (no lofi scene), no sound device
# needed, no update checks; or a lofi scene with its sound on or off (every effect is on by default).
lofi_settings() { # scene soundOn
  cat <<JSON
{"migratedFromTolvek": true, "updates.launchedBefore": true, "updates.automaticChecks": false,
 "sound": false, "rainSound": false, "roomOn": false, "lofiScene": "$1", "lofiSound": $2,
 "lit": false, "fuel": 1800, "warmth": 0, "snowOn": false, "frost": false}
JSON
}

settings() { # roomOn roomScene roomTime lit snowOn frost
  local fire='"lit": false, "fuel": 1800, "warmth": 0'
  [[ $4 == true ]] && fire='"lit": true, "fuel": 5400, "warmth": 1, "ember": 60'
  cat <<JSON
{"migratedFromTolvek": true, "updates.launchedBefore": true, "updates.automaticChecks": false,
 "sound": false, "rainSound": false, "roomOn": $1, "roomScene": "$2", "roomTime": "$3",
 $fire, "snowOn": $5, "snowAmount": 1, "frost": $6}
JSON
}

# One case on a desktop of its own. Prints "case program x compositor load jack".
run_case() {
  local name=$1 compositor=0 windows=0 cover=0 jack=0 json='' cmd=()
  case $name in
    rest)             json=$(settings true lodge night false false false); cover=1 ;;
    xclock)           cmd=(xclock -update 1) ;;
    fireplace-out)    json=$(settings false lodge night false false false) ;;
    lodge-night)      json=$(settings true lodge night true false false) ;;
    mpv)              cmd=(mpv --really-quiet --no-audio --no-config --vo=x11 --hwdec=no --fs --loop-file=inf "$video") ;;
    snow-frost)       json=$(settings true lodge day false true true); compositor=1 windows=1 ;;
    maple-leaves)     json=$(settings true maple day false true false); compositor=1 windows=1 ;;
    fireflies)        json=$(settings true pixelcamp night false true false); compositor=1 windows=1 ;;
    xsnow)            cmd=("$xsnow" -noconfig -nomenu -nosanta -notrees -nometeors -stars 0 -moon 0 -aurora 0 -nowind)
                      compositor=1 windows=1 ;;
    fireplace-lit)    json=$(settings false lodge night true true true); compositor=1 ;;
    lodge-night-comp) json=$(settings true lodge night true false false); compositor=1 ;;
    lofi-study)       json=$(lofi_settings study false) ;;
    lofi-market)      json=$(lofi_settings market false) ;;
    lofi-train)       json=$(lofi_settings train false) ;;
    lofi-street)      json=$(lofi_settings street false) ;;
    lofi-sakura)      json=$(lofi_settings sakura false) ;;
    lofi-snowstreet)  json=$(lofi_settings snowstreet false) ;;
    lofi-veranda)     json=$(lofi_settings veranda false) ;;
    lofi-covered)     json=$(lofi_settings study true); cover=1 jack=1 ;;
    lofi-*)           json=$(lofi_settings "${name#lofi-}" false) ;;
    mpv-ogg)          cmd=(mpv --really-quiet --no-video --no-config --ao=jack --loop-file=inf "$ogg"); jack=1 ;;
  esac
  local dir=$work/$name-$RANDOM
  mkdir -p "$dir/home/.config/velmora" "$dir/run"
  chmod 700 "$dir/run"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  local xpid=$!
  pids+=($xpid)
  for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.1; done
  export DISPLAY=:$(head -1 "$dir/display")
  openbox >/dev/null 2>&1 & pids+=($!)
  local jpid=''
  if ((jack)); then
    # Named after the display: a server killed before it said goodbye keeps its slot under
    # that name only.
    export JACK_DEFAULT_SERVER=velmora-cpu-${DISPLAY#:} JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$dir/jackd.log" 2>&1 & jpid=$!
    pids+=($jpid)
    for _ in $(seq 120); do jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && break; sleep 0.5; done
  else
    unset JACK_DEFAULT_SERVER
  fi
  local cpid=''
  if ((compositor)); then xcompmgr -n >/dev/null 2>&1 & cpid=$!; pids+=($cpid); fi
  sleep 0.5
  if ((windows)); then
    xlogo -geometry 400x300+100+200 >/dev/null 2>&1 & pids+=($!)
    xlogo -geometry 500x250+700+150 >/dev/null 2>&1 & pids+=($!)
    xlogo -geometry 300x200+1200+600 >/dev/null 2>&1 & pids+=($!)
    sleep 1
  fi
  local app t0
  grab_screen >"$dir/before.rgb"
  t0=$(date +%s.%N)
  if [[ -n $json ]]; then
    printf '%s\n' "$json" >"$dir/home/.config/velmora/defaults.json"
    HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share \
    XDG_CACHE_HOME=$dir/home/.cache XDG_RUNTIME_DIR=$dir/run "$program" >"$dir/out" 2>"$dir/err" &
    app=$!
  else
    HOME=$dir/home "${cmd[@]}" >"$dir/out" 2>"$dir/err" &
    app=$!
  fi
  pids+=($app)
  first_picture "$t0" "$warmup" "$dir/before.rgb" "$dir/first" &
  local fpid=$!
  if ((cover)); then
    sleep 3
    xlogo -name cover >/dev/null 2>&1 & pids+=($!)
    local w=''
    for _ in $(seq 50); do w=$(xdotool search --name '^cover$' 2>/dev/null | head -1); [[ -n $w ]] && break; sleep 0.1; done
    [[ -n $w ]] && wmctrl -i -r "$w" -b add,maximized_vert,maximized_horz
  fi
  sleep "$warmup"
  if ! kill -0 "$app" 2>/dev/null; then
    echo "$name ended-early - - $(load) -"
    tail -n 5 "$dir/err" >&2
    stop_all; return
  fi
  local l0 a0 x0 c0 j0 a1 x1 c1 j1 l1
  l0=$(load)
  local t0s=''
  ((threads)) && t0s=$(thread_ticks "$app")
  a0=$(ticks_of $(family "$app")); x0=$(ticks_of "$xpid"); c0=$(ticks_of "$cpid"); j0=$(ticks_of "$jpid")
  sleep "$seconds"
  a1=$(ticks_of $(family "$app")); x1=$(ticks_of "$xpid"); c1=$(ticks_of "$cpid"); j1=$(ticks_of "$jpid")
  if ((threads)); then
    awk -v t="$tick" -v n="$seconds" -v c="$name" 'NR == FNR { a[$1] = $2; next }
      ($1 in a) && $2 > a[$1] { printf "  %-17s thread %-24s %6.2f\n", c, $1, ($2 - a[$1]) / t / n * 100 }' \
      <(echo "$t0s") <(thread_ticks "$app") >&2
  fi
  l1=$(load)
  local mem first=-
  mem=$(memory_of "$app")
  wait "$fpid" 2>/dev/null
  [[ -s $dir/first ]] && first=$(head -1 "$dir/first")
  local comp=- jk=-
  [[ -n $cpid ]] && comp=$(percent "$c0" "$c1")
  [[ -n $jpid ]] && jk=$(percent "$j0" "$j1")
  echo "$name $(percent "$a0" "$a1") $(percent "$x0" "$x1") $comp $l0-$l1 $jk $mem $first"
  stop_all
}

results=$work/results
: >"$results"
for ((r = 1; r <= rounds; r++)); do
  for c in "${cases[@]}"; do
    line=$(run_case "$c")
    echo "$line" >>"$results"
    echo "$line" | awk '{printf "%-17s program %6s  X %6s  compositor %5s  jack %5s  load %s  RSS %s PSS %s private %s MB  first picture %s s\n",
                                $1, $2, $3, $4, $6, $5, $7, $8, $9, $10}' >&2
  done
done

# The table: each case's figures (min–max over the rounds), then the issue's shape: the
# program's cases against their peers, as program + X sums.
echo
echo "Xvfb 1920x1080, openbox, Mesa llvmpipe; ${warmup} s warm-up, then ${seconds} s; percent of one core"
echo "(program, its X server, compositor, JACK server; load average at the start-end of the measurement)."
echo
echo "| case | program | X server | compositor | jackd | load |"
echo "|---|---|---|---|---|---|"
awk '
  function range(lo, hi) { return lo == hi ? lo : lo "–" hi }
  { n = $1; if (!(n in seen)) { seen[n] = 1; order[++k] = n }
    if ($2 == "ended-early") { early[n] = 1; next }
    if (!(n in pl) || $2 + 0 < pl[n] + 0) pl[n] = $2; if (!(n in ph) || $2 + 0 > ph[n] + 0) ph[n] = $2
    if (!(n in xl) || $3 + 0 < xl[n] + 0) xl[n] = $3; if (!(n in xh) || $3 + 0 > xh[n] + 0) xh[n] = $3
    if ($4 != "-") { if (!(n in cl) || $4 + 0 < cl[n] + 0) cl[n] = $4; if (!(n in ch) || $4 + 0 > ch[n] + 0) ch[n] = $4 }
    if ($6 != "-" && $6 != "") { if (!(n in jl) || $6 + 0 < jl[n] + 0) jl[n] = $6; if (!(n in jh) || $6 + 0 > jh[n] + 0) jh[n] = $6 }
    loads[n] = loads[n] (loads[n] == "" ? "" : ", ") $5 }
  END { for (i = 1; i <= k; i++) { n = order[i]
          if (!(n in pl)) { printf "| %s | ended early | | | | |\n", n; continue }
          printf "| %s | %s | %s | %s | %s | %s |\n", n, range(pl[n], ph[n]), range(xl[n], xh[n]),
                 (n in cl) ? range(cl[n], ch[n]) : "–", (n in jl) ? range(jl[n], jh[n]) : "–", loads[n] } }' "$results"

echo
echo "| case | this program (+X) | peer (+X) | ratio of the sums |"
echo "|---|---|---|---|"
awk '
  BEGIN { peer["rest"] = "xclock"; peer["lodge-night"] = "mpv"; peer["snow-frost"] = "xsnow"
          peer["maple-leaves"] = "xsnow"; peer["fireflies"] = "xsnow"
          peer["lofi-covered"] = "mpv-ogg" }
  $2 != "ended-early" { n = $1; if (!(n in seen)) { seen[n] = 1; order[++k] = n }
                        p[n] += $2; x[n] += $3; c[n]++ }
  END { for (i = 1; i <= k; i++) { n = order[i]
          if (n == "xclock" || n == "mpv" || n == "xsnow" || n == "mpv-ogg") continue
          a = sprintf("%.2f + X %.2f", p[n] / c[n], x[n] / c[n])
          q = peer[n]; if (q == "" && n ~ /^lofi-/) q = "mpv"
          b = "—"; ratio = "—"
          if (q != "" && (q in c)) {
            b = sprintf("%s: %.2f + X %.2f", q, p[q] / c[q], x[q] / c[q])
            s = (p[q] + x[q]) / c[q]
            if (s > 0) ratio = sprintf("%.2fx", ((p[n] + x[n]) / c[n]) / s) }
          printf "| %s | %s | %s | %s |\n", n, a, b, ratio } }' "$results"

# The memory and the first picture, per case (min–max over the rounds).
echo
echo "| case | RSS MB | PSS MB | private dirty MB | first picture s |"
echo "|---|---|---|---|---|"
awk '
  function keep(n, i, v) { if (v == "-" || v == "") return; if (!((n, i) in lo) || v + 0 < lo[n, i] + 0) lo[n, i] = v
                           if (!((n, i) in hi) || v + 0 > hi[n, i] + 0) hi[n, i] = v }
  function shown(n, i) { return !((n, i) in lo) ? "–" : lo[n, i] == hi[n, i] ? lo[n, i] : lo[n, i] "–" hi[n, i] }
  $2 != "ended-early" { n = $1; if (!(n in seen)) { seen[n] = 1; order[++k] = n }
                        for (i = 7; i <= 10; i++) keep(n, i, $i) }
  END { for (j = 1; j <= k; j++) { n = order[j]
          printf "| %s | %s | %s | %s | %s |\n", n, shown(n, 7), shown(n, 8), shown(n, 9), shown(n, 10) } }' "$results"
