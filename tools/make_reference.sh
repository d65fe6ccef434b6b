#!/usr/bin/env bash
# Redraws the renderer's reference pictures (tests/fixtures/render/) after an intended change to
# how things look. Look at the new pictures before committing them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/render}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDERUN_BENCH=OFF >/dev/null
cmake --build "$build" --target test_app
TIDERUN_UPDATE_REFERENCE=1 "$build/tests/test_app" \
  --gtest_filter='RenderTest.BasicSceneMatchesReference:RenderTest.WaterAgainstTheSunMatchesReference'
echo "wrote $root/tests/fixtures/render/basic.png and water.png"
