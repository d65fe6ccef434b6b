#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers and passes the tests, plays
# every course with the bot, passes the tests again under the thread sanitizer, builds the release
# with its benchmarks, then fuzzes the scene loader briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# The tree stays formatted: a newcomer's editor reformats nothing they did not touch.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
cmake --preset debug
cmake --build --preset debug -j "$(nproc)"
ctest --preset debug -j "$(nproc)"
# Every course is played through by the bot, as a player would, within its limit.
bash tools/bot_check.sh build/debug/tiderun
# Once more under the thread sanitizer: log sinks, the store, audio callbacks, the web fetcher and
# the ad network's events cross threads anywhere in the suite.
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)"
ctest --preset tsan -j "$(nproc)"
# The release build is what tools/run.sh plays and what the benchmarks run in: it must build too.
cmake --preset release
cmake --build --preset release -j "$(nproc)"
bash tools/fuzz.sh
