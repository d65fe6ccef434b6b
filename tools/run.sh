#!/usr/bin/env bash
# Installs what the game needs, builds the release and starts the game. Extra arguments go to tiderun.
# Without a display (a server, a container) it says so and lets the bot play the first course
# headless instead, printing what happens and saving a picture of the finish.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target tiderun
game=./build/release/tiderun
if [[ $(uname) == Linux && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${SDL_VIDEODRIVER:-} ]]; then
  shot=build/release/autoplay-course01.png
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the bot plays course 1 headless"
  # Drawn off screen when the GL driver allows it, so the finish can be pictured; otherwise
  # played without drawing.
  status=0
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --autoplay --level 1 \
    --frame-time 0.0166667 --screenshot "$shot" "$@" || status=$?
  if (( status == 3 )); then
    echo "run.sh: no off-screen drawing here either: playing without a picture"
    exec "$game" --headless --autoplay --level 1 "$@"
  fi
  (( status == 0 )) && echo "run.sh: picture of the finish: $shot"
  exit "$status"
fi
exec "$game" "$@"
