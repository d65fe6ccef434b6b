// One drawn frame of the shipped first course (camera at the start, the playing interface) at
// 800x600 on the software rasteriser with one rasteriser thread, beside a frame that only clears
// and swaps and a frame of one lit surface covering the screen, all in the same run. The frame's
// cost above clearing, over the lit surface's, reads as shaded layers per pixel.
// `--picture=FILE` also writes the course frame as a PNG.
#include "platform/backend/GlRenderer.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "platform/render/Rendering.h"
#include "platform/store/KeyValueStore.h"

#include "bench/BenchGl.h"
#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace engine;

const std::filesystem::path kContent = std::filesystem::path(TIDERUN_SOURCE_DIR) / "content";
constexpr int kWidth = 800, kHeight = 600;
std::string g_picture;

bench::Gl& gl() {
  static bench::Gl g = [] {
    // One rasteriser thread, as the figures are quoted; the caller may ask for another count.
    setenv("LP_NUM_THREADS", "1", 0);
    return bench::makeGl(kWidth, kHeight);
  }();
  return g;
}

std::vector<std::string> buildList() {
  std::ifstream in(kContent / "build.json");
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> out;
  if (j.is_array()) {
    for (const auto& s : j) out.push_back(s.get<std::string>());
  }
  return out;
}

Camera& addCamera(Engine& e) {
  e.input().setScreen(kWidth, kHeight);
  GameObject& cam = e.createObject("Main Camera");
  cam.tag = "MainCamera";
  cam.transform().setPosition(Vec3(0, 2, -10));
  return cam.addComponent<Camera>();
}

// The first course as a returning player sees it once the count-down is over.
bool buildCourse(Engine& e, std::string& error) {
  Random::seed(7);
  e.input().setScreen(kWidth, kHeight);
  e.store().setInt("PolicyAccept", 1);
  e.store().setInt("HowToPlay", 1);
  if (e.buildList().size() < 2) {
    error = "no gameplay scene in content/build.json";
    return false;
  }
  if (!e.loadSceneFile(e.buildList()[1], &error, 1)) return false;
  e.stepFrames(300, 1.0f / 60.0f);
  return true;
}

// One lit surface filling the screen in the course's light and fog.
void buildLitSurface(Engine& e) {
  addCamera(e);
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(Vec3(50, -30, 0));
  sun.addComponent<Light>();
  RenderSettings& rs = e.renderSettings();
  rs.fog = true;
  rs.fogStart = 60;
  rs.fogEnd = 320;
  GameObject& wall = e.createObject("Wall");
  wall.transform().setPosition(Vec3(0, 2, 0));
  wall.transform().setLocalScale(Vec3(60, 60, 1));
  auto& r = wall.addComponent<MeshRenderer>();
  r.mesh = std::make_shared<Mesh>();
  r.mesh->shape = Mesh::Shape::Box;
  auto m = std::make_shared<Material>();
  m->color = Color{0.93f, 0.83f, 0.6f, 1};
  r.setMaterial(m);
}

enum class Kind { Course, LitSurface, Clear };

void runFrames(benchmark::State& state, Kind kind) {
  Log::setEcho(false);
  bench::Gl& g = gl();
  if (!g.context) {
    state.SkipWithError("no GL 3.3 core context");
    return;
  }
  Engine e(EngineOptions{.contentDir = kContent, .buildList = buildList()});
  std::string error;
  if (kind == Kind::Course && !buildCourse(e, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (kind == Kind::LitSurface) buildLitSurface(e);
  if (kind == Kind::Clear) addCamera(e);
  GlRenderer renderer(kContent);
  renderer.draw(e);  // warm the caches
  if (kind == Kind::Course && !g_picture.empty()) renderer.screenshot(g_picture);
  for (auto _ : state) {
    renderer.draw(e);
    SDL_GL_SwapWindow(g.window);
    g.finish();
  }
  state.counters["draw_calls"] = renderer.drawCalls();
}

void BM_CourseFrame(benchmark::State& state) { runFrames(state, Kind::Course); }
void BM_LitSurface(benchmark::State& state) { runFrames(state, Kind::LitSurface); }
void BM_ClearAndSwap(benchmark::State& state) { runFrames(state, Kind::Clear); }

}  // namespace

BENCHMARK(BM_CourseFrame)->MeasureProcessCPUTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitSurface)->MeasureProcessCPUTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearAndSwap)->MeasureProcessCPUTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--picture=", 10) == 0) {
      g_picture = argv[i] + 10;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  bench::TimesReporter t = bench::runAll(argc, argv);
  double frame = t.cpuOf("BM_CourseFrame/min_time:2.000/process_time");
  double lit = t.cpuOf("BM_LitSurface/min_time:1.000/process_time");
  double clear = t.cpuOf("BM_ClearAndSwap/min_time:1.000/process_time");
  if (clear <= 0 || lit <= clear) return 0;
  std::printf(
      "scene draw: process CPU at %dx%d, one rasteriser thread: course frame %.2f ms, clear and "
      "swap %.2f ms, one lit full-screen pass %.2f ms; ratio to clear %.1f, shaded layers per "
      "pixel %.2f\n",
      kWidth, kHeight, frame, clear, lit, frame / clear, (frame - clear) / (lit - clear));
  return 0;
}
