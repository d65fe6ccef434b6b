#!/usr/bin/env bash
# Installs what the game needs, builds the release and starts the game. Extra arguments go to tiderun.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target tiderun
exec ./build/release/tiderun "$@"
