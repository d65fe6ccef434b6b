#!/usr/bin/env bash
# Start-up to the first drawn frame of the menu, windowed on the software rasteriser with one
# rasteriser thread, beside a bare window with a GL context clearing its first frame, run in
# turn. Prints each run and the medians. Usage: tools/startup.sh [tiderun] [bench_startup] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
game="${1:-$root/build/release/tiderun}"
bare="${2:-$root/build/release/bench/bench_startup}"
runs="${3:-7}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1
ms() { grep -o 'first frame drawn [0-9.]* ms' | awk '{print $4}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
: >"$data/game"
: >"$data/bare"
for _ in $(seq "$runs"); do
  rm -rf "$data/store"
  "$game" --verbose --window 1280x720 --frames 1 --data-dir "$data/store" 2>&1 | ms >>"$data/game"
  "$bare" 1280 720 | ms >>"$data/bare"
done
echo "start-up: first menu frame $(median <"$data/game") ms, bare window $(median <"$data/bare") ms" \
  "(medians of $runs; game runs: $(tr '\n' ' ' <"$data/game"))"
