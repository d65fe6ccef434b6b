#!/usr/bin/env bash
# Builds the scene loader fuzzer (clang, libFuzzer, address sanitizer) with a CMake preset and runs
# it for a while (default 60 s), seeded from tests/fixtures. Exits non-zero on a finding; the
# failing input is left in build/<preset>/fuzz-artifacts/.
# Usage: tools/fuzz.sh [seconds] [preset]
#   preset "debug" (what tools/test.sh uses: the sanitizer build already holds the fuzzer) or
#   "fuzz" (the default: the fuzzer alone, optimised, for long runs by hand).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
preset="${2:-fuzz}"
cd "$root"

[[ -f build/$preset/CMakeCache.txt ]] || cmake --preset "$preset"
cmake --build --preset "$preset" --target scene_loader_fuzz

corpus="$root/build/$preset/fuzz-corpus/scene_loader"
artifacts="$root/build/$preset/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
while IFS= read -r -d '' seed; do
  rel="${seed#tests/fixtures/}"
  cp "$seed" "$corpus/seed_${rel//\//_}"
done < <(find tests/fixtures -name '*.json' -print0)

exec "$root/build/$preset/tools/fuzz/scene_loader_fuzz" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/tools/fuzz/scene.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$corpus"
