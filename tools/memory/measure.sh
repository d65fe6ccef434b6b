#!/usr/bin/env bash
# Peak memory of the windowed game over a session (menu, level selection, two courses) at
# 1280x720 on the software rasteriser with one rasteriser thread, beside the same session run
# headless in the same call. Usage: tools/memory/measure.sh [path/to/tiderun] [WIDTHxHEIGHT]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
game="${1:-$root/build/release/tiderun}"
size="${2:-1280x720}"
script="$root/tools/memory/session.txt"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
# A session that stops early (a step failed) still gives the peak of what it ran, marked so.
peak() {
  rm -rf "$data"/*
  local mark=""
  /usr/bin/time -f "%M" -o "$data/peak" "$@" --script "$script" --data-dir "$data/store" \
    --ad-fill-rate 1 --ad-load-failure 0 --ad-show-failure 0 \
    >"$data/log" 2>&1 || mark=" (stopped early: $(grep -m1 '^tiderun: script' "$data/log" | cut -c1-120))"
  echo "$(($(tail -1 "$data/peak") / 1024)) MB$mark"
}
windowed=$(SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 peak "$game" --window "$size")
headless=$(peak "$game" --headless)
echo "memory: session peak at $size windowed $windowed; headless $headless"
