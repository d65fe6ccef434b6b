#!/usr/bin/env bash
# Builds the scene loader fuzzer with the "fuzz" CMake preset (clang, libFuzzer, address sanitizer)
# and runs it for a while (default 60 s), seeded from tests/fixtures. Exits non-zero on a finding;
# the failing input is left in build/fuzz/artifacts/. Usage: tools/fuzz.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
cd "$root"

cmake --preset fuzz
cmake --build --preset fuzz --target scene_loader_fuzz

corpus="$root/build/fuzz/corpus/scene_loader"
artifacts="$root/build/fuzz/artifacts"
mkdir -p "$corpus" "$artifacts"
while IFS= read -r -d '' seed; do
  rel="${seed#tests/fixtures/}"
  cp "$seed" "$corpus/seed_${rel//\//_}"
done < <(find tests/fixtures -name '*.json' -print0)

"$root/build/fuzz/tools/fuzz/scene_loader_fuzz" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/tools/fuzz/scene.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$corpus"
