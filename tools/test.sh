#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers and passes the tests, fuzzes
# the scene loader briefly from the same build, plays every course with the bot, passes the tests
# that start threads again under the thread sanitizer, and builds the release with its benchmarks,
# each run once briefly, then builds the browser version and tests it in headless chromium. Prints
# each phase's start and, at the end, how long each took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# CPU seconds of the finished children (user + sys), in tenths, into cpu_tenths: under load the
# fair figure. The kernel keeps it for this shell (fields 16 and 17 of its stat, in clock ticks).
ticks=$(getconf CLK_TCK)
child_cpu() {
  local -a s
  read -r -a s </proc/$$/stat
  cpu_tenths=$(((s[15] + s[16]) * 10 / ticks))
}
declare -a phase_names=() phase_starts=() phase_cpus=()
phase() {
  phase_names+=("$1")
  phase_starts+=("$SECONDS")
  child_cpu
  phase_cpus+=("$cpu_tenths")
  printf '\n==== %s: %s (%d s in, load %s)\n' "$(date +%T)" "$1" "$SECONDS" \
    "$(cut -d' ' -f1 /proc/loadavg)"
}
summary() {
  local n=${#phase_names[@]} i end cpu_end cpu_now
  child_cpu
  cpu_now=$cpu_tenths
  printf '\n==== phases (%d s in all, %d s CPU, %d cores, load %s)\n' "$SECONDS" $((cpu_now / 10)) \
    "$jobs" "$(cut -d' ' -f1 /proc/loadavg)"
  printf '%8s %8s  %s\n' wall CPU phase
  for ((i = 0; i < n; i++)); do
    end=$((i + 1 < n ? phase_starts[i + 1] : SECONDS))
    cpu_end=$((i + 1 < n ? phase_cpus[i + 1] : cpu_now))
    printf '%6d s %6d s  %s\n' $((end - phase_starts[i])) $(((cpu_end - phase_cpus[i]) / 10)) \
      "${phase_names[i]}"
  done
  local hits misses
  read -r hits misses < <(cache_counts)
  printf 'compiler cache: %d hits, %d misses\n' $((hits - cache_hits0)) $((misses - cache_misses0))
}
# The compiler cache's hits and misses so far (anyone's compiles using the same cache count too).
cache_counts() {
  command -v ccache >/dev/null || { echo "0 0"; return; }
  ccache --print-stats 2>/dev/null | awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 }
    $1 == "cache_miss" { m += $2 } END { print h + 0, m + 0 }'
}
read -r cache_hits0 cache_misses0 < <(cache_counts)
fuzz_pid=""
finish() {
  # A phase that failed leaves no fuzzer running behind it.
  if [[ -n $fuzz_pid ]]; then kill "$fuzz_pid" 2>/dev/null || true; fi
  summary
}
trap finish EXIT

phase "setup"
bash tools/setup.sh
phase "format check"
# The tree stays formatted: a newcomer's editor reformats nothing they did not touch.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

phase "debug build (address and undefined-behaviour sanitizers, the fuzzer)"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"

# The fuzzer runs on one core beside the next phases; its verdict is awaited at the end.
fuzz_log=build/debug/fuzz.log
bash tools/fuzz.sh 60 debug >"$fuzz_log" 2>&1 &
fuzz_pid=$!

phase "debug tests"
ctest --preset debug -j "$jobs"
phase "bot check"
# Every course is played through by the bot, as a player would, within its limit.
bash tools/bot_check.sh build/debug/tiderun

phase "thread sanitizer build"
# Log sinks, the store, audio callbacks, the web fetcher and the ad network's events cross threads:
# the tests that start a thread (tests/CMakeLists.txt keeps the list) run once more here.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
phase "thread sanitizer tests"
ctest --preset tsan -j "$jobs"

phase "release build"
# The release build is what tools/run.sh plays and what the benchmarks run in: it must build too.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
phase "benchmarks, once each, briefly"
# Not a measurement: a benchmark that no longer runs to its end fails here.
mkdir -p build/release/bench-runs
for b in build/release/bench/bench_*; do
  name=$(basename "$b")
  if ! "$b" --benchmark_min_time=0.01 >"build/release/bench-runs/$name.log" 2>&1; then
    tail -n 20 "build/release/bench-runs/$name.log"
    echo "benchmark $name failed (build/release/bench-runs/$name.log)" >&2
    exit 1
  fi
  echo "$name: $(tail -n 1 "build/release/bench-runs/$name.log")"
done

phase "browser build and test"
# The same game built for the browser, played in headless chromium, its finish held against the
# release build's picture.
bash tools/web_test.sh build/release/tiderun

phase "fuzz verdict"
fuzz_status=0
wait "$fuzz_pid" || fuzz_status=$?
fuzz_pid=""
if ((fuzz_status != 0)); then
  tail -n 40 "$fuzz_log"
  echo "fuzz: the scene loader fuzzer failed ($fuzz_log; inputs in build/debug/fuzz-artifacts)" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units)' "$fuzz_log" || true
echo "fuzz: 60 s without a finding"
