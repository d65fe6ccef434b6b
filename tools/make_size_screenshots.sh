#!/usr/bin/env bash
# Draws the menu, the course list, the shop, a course start and the completion panel at the five
# screen sizes the layout is held to, off screen, into OUT (default docs/screenshots/sizes/, the
# longer side 480 pixels). Usage: tools/make_size_screenshots.sh [OUT-FOLDER] [GAME] [--full]
# With --full the pictures keep the window's own size. Look at every one before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots/sizes}
game=${2:-}
full=${3:-}
if [[ -z $game ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j 4 --target tiderun
  game=./build/release/tiderun
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

# The screens around the menu, with the banner up (every ad filled).
cat >"$tmp/menu.txt" <<SCRIPT
click Canvas/Panel_PrivacyPolicy/Body/Accept
until AdOverlay/Banner shown 5
wait 0.5
screenshot $tmp/menu.png
click Canvas/Panel_Menu/Play
wait 0.5
screenshot $tmp/courses.png
click Canvas/Panel_LevelSelection/Body/Close
click Canvas/Panel_Menu/Shop
wait 0.5
screenshot $tmp/shop.png
SCRIPT
# The first course: its start after the tutorial, then rolled straight into the boat. No ads, so
# no full-screen ad stands in the way.
cat >"$tmp/course.txt" <<SCRIPT
click Canvas/Panel_PrivacyPolicy/Body/Accept
click Canvas/Panel_Menu/Play
click Canvas/Panel_LevelSelection/Body/PlayLevel
until Canvas/Next shown 15
click Canvas/Next
until Canvas/Panel_Tutorial shown 20
click Canvas/Panel_Tutorial/Body/Ok
wait 1.5
screenshot $tmp/start.png
hold Vertical 1 20
until Canvas/Panel_LevelComplete shown 10
wait 1
screenshot $tmp/complete.png
SCRIPT

for size in 800x600 1280x720 1920x1080 2340x1080 1080x1920; do
  notch=()
  name=$size
  if [[ $size == 2340x1080 ]]; then
    notch=(--notch 80)
    name=${size}-notch
  fi
  "$game" --window "$size" "${notch[@]}" --seed 1 --ad-fill-rate 1 --ad-load-failure 0 \
    --ad-show-failure 0 --data-dir "$tmp/menu-$size" --script "$tmp/menu.txt" >/dev/null 2>&1 ||
    echo "menu pictures at $size: the script stopped"
  "$game" --window "$size" "${notch[@]}" --seed 1 --ad-offline --data-dir "$tmp/course-$size" \
    --script "$tmp/course.txt" >/dev/null 2>&1 || echo "course pictures at $size: the script stopped"
  for shot in menu courses shop start complete; do
    [[ -f $tmp/$shot.png ]] || continue
    if [[ $full == --full ]]; then
      mv "$tmp/$shot.png" "$out/$name-$shot.png"
    else
      /usr/bin/python3 - "$tmp/$shot.png" "$out/$name-$shot.png" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
k = 480 / max(im.size)  # a small set to commit: the longer side 480 px, 256 colours
im = im.resize((round(im.width * k), round(im.height * k)), Image.LANCZOS)
im.quantize(256).save(sys.argv[2], optimize=True)
PY
      rm "$tmp/$shot.png"
    fi
  done
done
ls "$out"
