#!/usr/bin/env bash
# Redraws the README's pictures (docs/screenshots/): the menu, level selection, three courses, the
# shop, the mode screen and the ball-skin screen, drawn off screen from the release build. Look at
# them before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tiderun
game=./build/release/tiderun
out=docs/screenshots
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cat >"$tmp/screens.txt" <<SCRIPT
click Canvas/Panel_PrivacyPolicy/Body/Accept
wait 1
screenshot $PWD/$out/menu.png
click Canvas/Panel_Menu/Play
wait 1
screenshot $PWD/$out/level-selection.png
wait 0.5
SCRIPT
"$game" --verbose --seed 1 --data-dir "$tmp/menu" --script "$tmp/screens.txt" 2>&1 | grep "screenshot"
# The screens around the courses; no ad covers them.
cat >"$tmp/around.txt" <<SCRIPT
click Canvas/Panel_PrivacyPolicy/Body/Accept
click Canvas/Panel_Menu/Shop
wait 0.5
screenshot $PWD/$out/shop.png
click Canvas/Panel_Inventory/Body/Close
click Canvas/Panel_Menu/Modes
wait 0.5
screenshot $PWD/$out/modes.png
click Canvas/Panel_Modes/Body/Close
click Canvas/Panel_Menu/Play
click Canvas/Panel_LevelSelection/Body/PlayLevel
until Canvas/Next shown 10
wait 0.5
screenshot $PWD/$out/skins.png
wait 0.5
SCRIPT
"$game" --verbose --seed 1 --ad-offline --data-dir "$tmp/around" --script "$tmp/around.txt" 2>&1 |
  grep "screenshot"
# Each course pictured mid-way, where the bot is among its moving pieces.
for shot in 9:900 26:1100 30:1100; do
  n=${shot%%:*}
  # Stopped before the boat on purpose, so the exit status says nothing here.
  "$game" --verbose --autoplay --level "$n" --frame-time 0.0166667 --seed 1 --frames "${shot##*:}" \
    --data-dir "$tmp/course$n" --screenshot "$out/$(printf 'course%02d' "$n").png" 2>&1 |
    grep "screenshot" || true
done
