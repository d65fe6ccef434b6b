#!/usr/bin/env bash
# Builds the browser version into build/web/ (the page, tiderun.js, tiderun.wasm and tiderun.data)
# and serves it on http://127.0.0.1:8080. --build-only stops after the build; --port N serves on N.
# The libraries come from Debian's source packages, built once into ~/.cache/tiderun-web.
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) serve=0 ;;
    --port) port="$2"; shift ;;
    *) echo "usage: tools/web.sh [--build-only] [--port N]" >&2; exit 2 ;;
  esac
  shift
done
bash tools/setup.sh web
prefix="$(bash tools/web/deps.sh | tail -n 1)"
# Debian's emscripten runs its JavaScript tools with the machine's node, which must find Debian's
# node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# Sources compiled in batches: each emscripten compile pays for starting its tools.
emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTIDERUN_WEB_PREFIX="$prefix" -DTIDERUN_BENCH=OFF -DCMAKE_UNITY_BUILD=OFF -DTIDERUN_BATCH=8 >/dev/null
cmake --build build/web-cmake -j "$(nproc)"
echo "web: build/web/ ($(du -sh build/web | cut -f1))"
[ "$serve" -eq 1 ] || exit 0
echo "web: serving on http://127.0.0.1:$port/ (Ctrl-C ends)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
