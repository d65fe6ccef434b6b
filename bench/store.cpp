// Key-value store: cost of the per-frame cached read against a plain hash map lookup, and the rate
// of write-through writes to a file in /tmp with the store's sync setting against the earlier one.
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdlib.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The static is initialised on the first call, so every later call returns the same directory.
const fs::path& benchDir() {
  static const fs::path dir = [] {
    std::string pattern = "/tmp/tiderun-bench-store-XXXXXX";
    // mkdtemp replaces the X's inside the string's own buffer, so the pattern must be writable and
    // holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

// Roughly what a player's store holds after a while.
std::vector<std::string> gameKeys() {
  std::vector<std::string> keys;
  for (const progress::IntKey& key :
       {progress::MyBalance, progress::MySelected_Level, progress::Music, progress::Sound,
        progress::Vibration, progress::HowToPlay, progress::LevelTray_index}) {
    keys.emplace_back(key.name);
  }
  // Four names for each i from 0 to 59 make 240 entries, and the seven above bring the list to
  // 247.
  for (int i = 0; i < 60; ++i) {
    keys.push_back(progress::Unlocked_Level.name(i));
    keys.push_back(progress::Star.name(i));
    keys.push_back(progress::Minutes.name(i));
    keys.push_back(progress::Seconds.name(i));
  }
  return keys;
}

void BM_CachedRead(benchmark::State& state) {
  engine::KeyValueStore store(benchDir() / "read.db");
  int n = 0;
  // Filling the store stays outside the timed loop, so only the reads are measured.
  for (const std::string& key : gameKeys()) store.setInt(key, ++n);
  std::string_view key = progress::MyBalance.name;
  for (auto _ : state) {
    // Keeps the compiler from treating the key as a known constant and moving the lookup out of
    // the loop.
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(store.getInt(key));
  }
}
BENCHMARK(BM_CachedRead)->Unit(benchmark::kNanosecond);

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, int> map;
  int n = 0;
  for (const std::string& key : gameKeys()) map.emplace(key, ++n);
  // Built once before the loop; otherwise each lookup would also pay for making a string.
  const std::string key(progress::MyBalance.name);
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    auto it = map.find(key);
    benchmark::DoNotOptimize(it == map.end() ? 0 : it->second);
  }
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kNanosecond);

// Committed writes per second: Arg 0 with the store's settings (WAL, synchronous=FULL: synced at
// every commit), Arg 1 with the earlier ones (WAL, synchronous=NORMAL: synced at checkpoints).
void BM_SetIntToFile(benchmark::State& state) {
  const bool earlier = state.range(0) == 1;
  // Each setting writes to its own file, so neither run works on what the other left behind.
  engine::KeyValueStore store(benchDir() / (earlier ? "write-normal.db" : "write-full.db"),
                              earlier ? engine::KeyValueStore::Durability::ProcessCrash
                                      : engine::KeyValueStore::Durability::PowerLoss);
  int value = 0;
  // The value changes on every pass, so no write repeats the one before it.
  for (auto _ : state) store.setInt(progress::MyBalance.name, ++value);
  state.counters["writes_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Waiting for the disk uses little processor time, so the rate must come from the wall clock.
// UseRealTime also adds the "/real_time" suffix that main looks up.
BENCHMARK(BM_SetIntToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  engine::Log::setEcho(false);
  bench::TimesReporter t = bench::runAll(argc, argv);
  double cached = t.realOf("BM_CachedRead");
  double map = t.realOf("BM_UnorderedMapLookup");
  if (cached > 0.0 && map > 0.0) {
    std::printf("cached read %.2f ns, unordered_map lookup %.2f ns: ratio %.2f\n", cached, map,
                cached / map);
  }
  double full = t.realOf("BM_SetIntToFile/0/real_time");
  double normal = t.realOf("BM_SetIntToFile/1/real_time");
  if (full > 0.0 && normal > 0.0) {
    // Times are in microseconds: 200 for FULL and 20 for NORMAL would print 5000/s, 50000/s and
    // ratio 0.100.
    std::printf(
        "committed writes: %.0f/s synced at every commit (FULL), %.0f/s synced at checkpoints "
        "(NORMAL, before): ratio %.3f\n",
        1e6 / full, 1e6 / normal, normal / full);
  }
  std::error_code ec;
  // With the error code passed in, a failed removal is not thrown and the exit status stays 0.
  fs::remove_all(benchDir(), ec);
  return 0;
}
