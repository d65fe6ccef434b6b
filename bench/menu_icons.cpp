// The menu's frames while the cross-promotion list comes in: 20 records whose pictures are
// 4096x4096 against an empty list (the baseline), in the same run. Both play the shipped menu
// headless for the same frames, as fast as they go, against a server on the loopback address;
// the pictures run also steps until every kept icon is ready.
#include "gameplay/GameSettings.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/PictureCodec.h"
#include "platform/store/KeyValueStore.h"
#include "services/ServerIconAD.h"
#include "tests/support/LoopbackHttpServer.h"

#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using tiderun::test::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kContent = std::filesystem::path(TIDERUN_SOURCE_DIR) / "content";
constexpr int kSide = 4096;
constexpr int kRecords = 20;
constexpr int kFrames = 240;

// Each kept record (one per icon place, six on the menu) costs the game thread one frame when its
// picture arrives: the longest frame and the sum of the six longest show it.
constexpr size_t kPlaces = 6;

struct Frames {
  double longestMs = 0;
  double longestSixMs = 0;
  double readyMs = 0;  // until every kept icon was ready (pictures only)
};
Frames g_empty, g_pictures;

// A smooth picture: small as a file (PNG filters take the gradients), whole to decode.
std::string picture() {
  std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &rgba[(size_t{static_cast<size_t>(y)} * kSide + x) * 4];
      p[0] = static_cast<uint8_t>(x / 16);
      p[1] = static_cast<uint8_t>(y / 16);
      p[2] = static_cast<uint8_t>((x + y) / 32);
      p[3] = 255;
    }
  }
  return engine::encodePng(kSide, kSide, rgba);
}

Frames play(LoopbackHttpServer& server, bool pictures) {
  GameSettings settings = GameSettings::current();
  settings.crossPromotionUrl = server.url(pictures ? "/apps" : "/none");
  GameSettings::setCurrent(settings);
  engine::Engine e(engine::EngineOptions{.contentDir = kContent,
                                         .buildList = {"scenes/menu.json", "scenes/skins.json"}});
  e.input().setScreen(1280, 720);
  e.store().setInt("PolicyAccept", 1);
  if (!e.loadSceneFile("scenes/menu.json", nullptr, 0)) return {};
  auto allReady = [] {
    ServerIconAD* s = ServerIconAD::serverAdInstance();
    if (!s || !s->adsFetched || s->fetchedAds.empty()) return false;
    return std::all_of(s->fetchedAds.begin(), s->fetchedAds.end(),
                       [](const auto& ad) { return ad->ready; });
  };
  Frames f;
  const auto start = Clock::now();
  std::vector<double> times;
  int frames = 0;
  const auto giveUp = start + std::chrono::seconds(120);
  while (frames < kFrames || (pictures && f.readyMs == 0 && Clock::now() < giveUp)) {
    const auto before = Clock::now();
    e.step(1.0f / 60.0f);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    times.push_back(ms);
    ++frames;
    if (pictures && f.readyMs == 0 && allReady()) {
      f.readyMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  std::sort(times.begin(), times.end(), std::greater<>());
  f.longestMs = times.front();
  for (size_t i = 0; i < std::min(kPlaces, times.size()); ++i) f.longestSixMs += times[i];
  return f;
}

LoopbackHttpServer& server() {
  static LoopbackHttpServer s;
  static bool routed = false;
  if (!routed) {
    routed = true;
    std::string list = "[";
    const std::string bytes = picture();  // one picture at twenty addresses
    for (int k = 0; k < kRecords; ++k) {
      const std::string path = "/" + std::to_string(k) + ".png";
      s.route(path, {LoopbackHttpServer::picture(bytes)});
      list += (k ? "," : "") + std::string(R"({"id": )") + std::to_string(k) +
              R"(, "bundle_id": "org.other.app)" + std::to_string(k) +
              R"(", "image_url": "", "active": true, "image_link": ")" + s.url(path) +
              R"(", "hit_link": ""})";
    }
    s.route("/apps", {LoopbackHttpServer::json(list + "]")});
    s.route("/none", {LoopbackHttpServer::json("[]")});
  }
  return s;
}

void BM_MenuEmptyList(benchmark::State& state) {
  engine::Log::setEcho(false);
  for (auto _ : state) g_empty = play(server(), false);
  state.counters["longest_ms"] = g_empty.longestMs;
}

void BM_MenuLargePictures(benchmark::State& state) {
  engine::Log::setEcho(false);
  for (auto _ : state) g_pictures = play(server(), true);
  state.counters["longest_ms"] = g_pictures.longestMs;
  state.counters["ready_ms"] = g_pictures.readyMs;
}

}  // namespace

BENCHMARK(BM_MenuEmptyList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MenuLargePictures)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  server();  // the pictures are made before anything is timed
  bench::runAll(argc, argv);
  if (g_empty.longestMs > 0 && g_empty.longestSixMs > 0) {
    std::printf(
        "menu frames, %d records of %dx%d pictures against an empty list: longest %.2f ms vs "
        "%.2f ms (ratio %.1f), six longest %.2f ms vs %.2f ms (ratio %.1f); every icon ready "
        "after %.0f ms\n",
        kRecords, kSide, kSide, g_pictures.longestMs, g_empty.longestMs,
        g_pictures.longestMs / g_empty.longestMs, g_pictures.longestSixMs, g_empty.longestSixMs,
        g_pictures.longestSixMs / g_empty.longestSixMs, g_pictures.readyMs);
  }
  return 0;
}
