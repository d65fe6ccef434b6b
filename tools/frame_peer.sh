#!/usr/bin/env bash
# Process CPU per drawn frame of Tiderun and of Debian's neverball (a yardstick only), side by
# side, on the software rasteriser with one thread under SDL's offscreen video driver. A shim
# preloaded into each game reads the CPU clock at every 10th swap; a run's figure is the median
# of frames 100 to 450, and beside it its cheapest 10 frames (load can only raise that). Pairs
# alternate at each size, so both games see the same minute of load.
# Tiderun: course 1 with the ball standing still, as a returning player (privacy accepted, the
# tutorial seen) starts it. The peer: its first level's start screen, nothing pressed. Each pair
# at the first size is followed by the course-frame benchmark, for its agreement with the game.
# Every program runs on the same two cores (the machine's last two unless --cores says which;
# --cores all runs them unpinned): on a shared machine an unpinned figure swings by a fifth.
#
# Usage: tools/frame_peer.sh [--sizes 800x600,1280x720,2340x1080] [--pairs 3] [--timeout 60]
#                            [--pictures DIR] [--cores LIST] [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=800x600,1280x720,2340x1080
pairs=3
limit=60
pictures=
build=1
cores=
while (($#)); do
  case $1 in
    --sizes) sizes=${2:?--sizes needs a list such as 800x600,1280x720}; shift 2 ;;
    --pairs) pairs=${2:?--pairs needs a count}; shift 2 ;;
    --timeout) limit=${2:?--timeout needs seconds}; shift 2 ;;
    --pictures) pictures=${2:?--pictures needs a folder}; shift 2 ;;
    --cores) cores=${2:?--cores needs a list such as 2,3 or all}; shift 2 ;;
    --no-build) build=0; shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "frame_peer: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
usage_error() { echo "frame_peer: $*" >&2; exit 2; }
[[ $pairs =~ ^[1-9][0-9]*$ ]] || usage_error "--pairs: expected a count, found $pairs"
[[ $limit =~ ^[1-9][0-9]*$ ]] || usage_error "--timeout: expected seconds, found $limit"
IFS=, read -r -a size_list <<<"$sizes"
if [[ -z $cores ]]; then
  n=$(nproc)
  cores=$((n >= 4 ? n - 2 : 0))-$((n - 1))
fi
pin=()
if [[ $cores != all ]]; then
  [[ $cores =~ ^[0-9]+([,-][0-9]+)*$ ]] || usage_error "--cores: expected a list such as 2,3, found $cores"
  command -v taskset >/dev/null || usage_error "--cores: taskset is missing (util-linux)"
  pin=(taskset -c "$cores")
fi
for s in "${size_list[@]}"; do
  [[ $s =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || usage_error "--sizes: expected WxH, found $s"
done

bash tools/setup.sh peer >/dev/null
if ((build)); then
  cmake --preset release >/dev/null
  cmake --build --preset release -j 4 --target tiderun bench_scene_draw >/dev/null
fi
game=build/release/tiderun
bench=build/release/bench/bench_scene_draw
peer=$(command -v neverball || echo /usr/games/neverball)
for f in "$game" "$bench" "$peer"; do
  [[ -x $f ]] || { echo "frame_peer: $f is missing (build it, or drop --no-build)" >&2; exit 1; }
done
shim=build/frame_peer/swap_shim.so
mkdir -p build/frame_peer
if [[ ! -f $shim || tools/frame_peer/swap_shim.c -nt $shim ]]; then
  cc -O2 -Wall -Wextra -shared -fPIC -o "$shim" tools/frame_peer/swap_shim.c -ldl
fi
shim=$(pwd)/$shim
if [[ -n $pictures ]]; then
  mkdir -p "$pictures"
  pictures=$(cd "$pictures" && pwd)
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe

# A returning player's data folder, made by the game itself: the tutorial counts as seen only a
# few seconds into the course, hence the wait.
cat >"$tmp/returning.txt" <<'SCRIPT'
click Canvas/Panel_PrivacyPolicy/Body/Accept
click Canvas/Panel_Menu/Play
click Canvas/Panel_LevelSelection/Body/PlayLevel
until Canvas/Next shown 15
click Canvas/Next
until Canvas/Panel_Tutorial shown 20
click Canvas/Panel_Tutorial/Body/Ok
wait 8
SCRIPT
"$game" --window 800x600 --seed 7 --ad-offline --data-dir "$tmp/returning" \
  --script "$tmp/returning.txt" >"$tmp/returning.log" 2>&1 || {
  echo "frame_peer: preparing the returning player's folder failed:" >&2
  cat "$tmp/returning.log" >&2
  exit 1
}
rm -f "$tmp/returning/last-run.replay"
seen=$(/usr/bin/python3 -c 'import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute(
    "select value from kv where key = ?", ("HowToPlay",)).fetchone()
print(row[0] if row else 0)' "$tmp/returning/progress.db")
if [[ $seen != 1 ]]; then
  echo "frame_peer: the prepared folder does not have the tutorial seen (HowToPlay=$seen)" >&2
  exit 1
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }
median() {
  sort -g | awk '{v[NR] = $1}
    END {if (NR) printf "%.2f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "" && b > 0) printf "%.2f", a / b; else printf "-"}'; }

# Runs one game at one size; prints its line and leaves the median (or nothing) in $figure.
figure=
measure() {
  local who=$1 size=$2 pair=$3
  local run=$tmp/run out=$tmp/report.txt log=$tmp/run.log
  rm -rf "$run" "$out"
  local env=(LP_NUM_THREADS=1 LD_PRELOAD="$shim" FRAME_PEER_OUT="$out" FRAME_PEER_STOP=1)
  if [[ -n $pictures && $pair == 1 ]]; then env+=(FRAME_PEER_PICTURE="$tmp/picture.ppm"); fi
  local cmd
  if [[ $who == tiderun ]]; then
    cp -r "$tmp/returning" "$run"
    cmd=("$game" --window "$size" --seed 7 --ad-offline --data-dir "$run" --scene 1)
  else
    mkdir -p "$run/.neverball"
    printf 'fullscreen 0\nwidth %s\nheight %s\n' "${size%x*}" "${size#*x}" \
      >"$run/.neverball/neverballrc"
    env+=(HOME="$run")
    cmd=("$peer" -l map-easy/easy.sol)
  fi
  local status=0
  timeout -k 5 "$limit" "${pin[@]}" env "${env[@]}" "${cmd[@]}" >"$log" 2>&1 || status=$?
  figure= least=
  if [[ -f $out ]] && grep -q '^complete 1' "$out"; then
    figure=$(awk '$1 == "median_cpu_ms" {print $2}' "$out")
    least=$(awk '$1 == "least_cpu_ms" {print $2}' "$out")
    local wall
    wall=$(awk '$1 == "mean_wall_ms" {print $2}' "$out")
    printf '  pair %d  %-9s  %-8s  %7.2f ms CPU per frame  (least %.2f; %.2f ms wall)\n' "$pair" \
      "$size" "$who" "$figure" "$least" "$wall"
  else
    local frames
    frames=$([[ -f $out ]] && awk '$1 == "frames" {print $2}' "$out" || echo "unknown")
    printf '  pair %d  %-9s  %-8s  did not reach frame 450 in %d s (exit %d, frames drawn: %s)\n' \
      "$pair" "$size" "$who" "$limit" "$status" "$frames"
    tail -n 3 "$log" | cut -c 1-160 | sed 's/^/      /'
  fi
  if [[ -f $tmp/picture.ppm ]]; then
    /usr/bin/python3 -c 'import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], optimize=True)' "$tmp/picture.ppm" "$pictures/$who-$size.png" ||
      echo "      no picture: the run ended while it was being read back"
    rm -f "$tmp/picture.ppm"
  fi
  return 0
}

declare -A ours theirs oursLeast
bench_figures=()
bench_ratios=()
echo "frame_peer: $(nproc) cores, load at start $(load); each figure the median of process CPU per"
echo "  frame over frames 100 to 450, one rasteriser thread, SDL offscreen video driver, on cores $cores"
for ((p = 1; p <= pairs; ++p)); do
  for size in "${size_list[@]}"; do
    order=(tiderun peer)
    ((p % 2)) || order=(peer tiderun)
    for who in "${order[@]}"; do
      measure "$who" "$size" "$p"
      if [[ -n $figure ]]; then
        if [[ $who == tiderun ]]; then ours[$size]+="$figure "; else theirs[$size]+="$figure "; fi
        if [[ $who == tiderun ]]; then oursLeast[$size]+="$least "; fi
      fi
      if [[ $who == tiderun ]]; then game_figure=$figure; fi
    done
    if [[ $size == 800x600 ]]; then
      line=$(LP_NUM_THREADS=1 "${pin[@]}" "$bench" --benchmark_color=false 2>/dev/null | grep 'scene draw:' || true)
      b=$(sed -n 's/.*course frame \([0-9.]*\) ms.*/\1/p' <<<"$line")
      if [[ -n $b ]]; then
        bench_figures+=("$b")
        printf '  pair %d  %-9s  %-8s  %7.2f ms CPU per frame  (course-frame benchmark; to the game %s)\n' \
          "$p" "$size" "bench" "$b" "$(ratio "$b" "$game_figure")"
        [[ -n $game_figure ]] && bench_ratios+=("$(ratio "$b" "$game_figure")")
      else
        echo "  pair $p  800x600    bench     no figure (run $bench to see why)"
      fi
    fi
  done
done

echo "frame_peer: medians over the pairs (Tiderun / peer = ratio)"
for size in "${size_list[@]}"; do
  a=$(tr ' ' '\n' <<<"${ours[$size]:-}" | grep . | median || true)
  b=$(tr ' ' '\n' <<<"${theirs[$size]:-}" | grep . | median || true)
  printf '  %-9s  Tiderun %6s ms  peer %6s ms  ratio %s\n' "$size" "${a:--}" "${b:--}" "$(ratio "$a" "$b")"
  if [[ $size == 800x600 ]]; then ours800=$a; fi
done
# The peer's own frames differ too much in cost for its cheapest ones to make a fair ratio; ours
# hold two builds of the game against each other.
echo "frame_peer: Tiderun's cheapest 10 frames of each run, median over the pairs (load only adds to"
echo "  them: for one build of the game against another)"
for size in "${size_list[@]}"; do
  a=$(tr ' ' '\n' <<<"${oursLeast[$size]:-}" | grep . | median || true)
  printf '  %-9s  Tiderun %6s ms\n' "$size" "${a:--}"
done
if ((${#bench_figures[@]})); then
  bm=$(printf '%s\n' "${bench_figures[@]}" | median)
  br=$(printf '%s\n' "${bench_ratios[@]}" | grep . | median || true)
  printf '  benchmark  %s ms against the game'\''s %s ms at 800x600: ratio %s (per pair, median %s)\n' \
    "$bm" "${ours800:--}" "$(ratio "$bm" "${ours800:-}")" "${br:--}"
fi
echo "frame_peer: load at end $(load)"
if [[ -n $pictures ]]; then echo "frame_peer: pictures of each game's last measured frame in $pictures"; fi
