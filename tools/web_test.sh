#!/usr/bin/env bash
# The browser test: builds the browser version (tools/web.sh --build-only), serves build/web/ on
# a free local port and drives Debian's headless chromium through it (tools/web/test), holding the
# page's picture of the bot's finish against the desktop build's (the binary given, by default
# build/release/tiderun). Fails, and says why, when emscripten or chromium cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
desktop="${1:-build/release/tiderun}"
if ! bash tools/web.sh --build-only; then
  echo "web test: the browser build failed (emscripten, the source packages or the build)" >&2
  exit 1
fi
for tool in chromium node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "web test: $tool is not installed" >&2
    exit 1
  fi
done
(cd tools/web/test && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 - "$port" 2>/dev/null <<'PY' && break
import socket, sys
socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=0.2).close()
PY
  sleep 0.1
done
out=build/web-test
rm -rf "$out" && mkdir -p "$out"
# The same bot run on the desktop, drawn off screen at the page's size, as fast as it draws.
start_ns="$(date +%s%N)"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$desktop" --autoplay --level 1 --seed 7 \
  --ad-offline --offline --window 800x600 --data-dir "$out/desktop-data" \
  --screenshot "$out/desktop-finish.png" >"$out/desktop.log" 2>&1 ||
  { echo "web test: the desktop bot run failed, see $out/desktop.log" >&2; exit 1; }
frames="$(sed -n 's/^tiderun: \([0-9]*\) frames.*/\1/p' "$out/desktop.log" | tail -n 1)"
export TIDERUN_DESKTOP_FRAME_MS
TIDERUN_DESKTOP_FRAME_MS="$(awk -v ns="$(($(date +%s%N) - start_ns))" -v f="${frames:-1}" \
  'BEGIN { printf "%.1f", ns / 1e6 / f }')"
timeout 600 node tools/web/test/browser-test.js "http://127.0.0.1:$port/" "$out" "$out/desktop-finish.png"
