#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-dejavu-core
  libepoxy-dev libgl1-mesa-dri libegl1 libegl-mesa0 libglm-dev
  libbullet-dev
  libsqlite3-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev
  libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-pil
)
# The browser build and its test: `bash tools/setup.sh web`.
if [ "${1:-}" = "web" ]; then
  # Node.js and npm are the machine's own (the test driver comes from the npm registry).
  packages+=(emscripten node-acorn dpkg-dev xz-utils chromium python3)
fi
# The peer game the frame is measured against, run only as a yardstick:
# `bash tools/setup.sh peer` (tools/frame_peer.sh calls it).
if [ "${1:-}" = "peer" ]; then
  packages+=(neverball)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
