#!/usr/bin/env bash
# Builds everything in the sanitizer build and passes the tests; then fuzzes the scene loader briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset debug
cmake --build --preset debug -j "$(nproc)"
ctest --preset debug -j "$(nproc)"
if [ -x tools/fuzz.sh ] || [ -f tools/fuzz.sh ]; then
  bash tools/fuzz.sh
fi
