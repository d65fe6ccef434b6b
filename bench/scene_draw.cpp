// One drawn frame of the shipped first course (camera at the start, the playing interface) at
// 800x600 on the software rasteriser with one rasteriser thread, beside a frame that only clears
// and swaps and a frame of one lit surface covering the screen, all in the same run. The frame's
// cost above clearing, over the lit surface's, reads as shaded layers per pixel.
// `--picture=FILE` also writes the course frame as a PNG.
#include "gameplay/ProgressKeys.h"
#include "platform/backend/GlRenderer.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SourceTree.h"
#include "platform/engine/Engine.h"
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

const std::filesystem::path kContent = engine::sourceTree() / "content";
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
  progress::PolicyAccept.set(e.store(), 1);
  progress::HowToPlay.set(e.store(), 1);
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

// A built scene with its renderer, warmed by one draw.
struct Scene {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<GlRenderer> renderer;
  std::string error;
};

Scene buildScene(Kind kind) {
  Scene s;
  s.engine =
      std::make_unique<Engine>(EngineOptions{.contentDir = kContent, .buildList = buildList()});
  Engine& e = *s.engine;
  if (kind == Kind::Course && !buildCourse(e, s.error)) return s;
  if (kind == Kind::LitSurface) buildLitSurface(e);
  if (kind == Kind::Clear) addCamera(e);
  s.renderer = std::make_unique<GlRenderer>(kContent);
  s.renderer->draw(e);  // warm the caches
  return s;
}

void drawFrame(Scene& s) {
  s.renderer->draw(*s.engine);
  SDL_GL_SwapWindow(gl().window);
  gl().finish();
}

void runFrames(benchmark::State& state, Kind kind) {
  Log::setEcho(false);
  if (!gl().context) {
    state.SkipWithError("no GL 3.3 core context");
    return;
  }
  Scene s = buildScene(kind);
  if (!s.renderer) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  if (kind == Kind::Course && !g_picture.empty()) s.renderer->screenshot(g_picture);
  for (auto _ : state) drawFrame(s);
  state.counters["draw_calls"] = s.renderer->drawCalls();
}

// Untimed frames for counting instructions under callgrind: each kind in its own function, so
// their inclusive counts read side by side.
[[gnu::noipa]] void countCourseFrames(Scene& s, int n) {
  for (int i = 0; i < n; ++i) drawFrame(s);
}
[[gnu::noipa]] void countLitSurfaceFrames(Scene& s, int n) {
  for (int i = 0; i < n; ++i) drawFrame(s);
}
[[gnu::noipa]] void countClearFrames(Scene& s, int n) {
  for (int i = 0; i < n; ++i) drawFrame(s);
}

int countFrames(int n) {
  Log::setEcho(false);
  engine::registerPlatformTypes();
  registerGameplayTypes();
  registerServicesTypes();
  registerProgressionTypes();
  registerShellTypes();
  if (!gl().context) {
    std::fprintf(stderr, "no GL 3.3 core context\n");
    return 1;
  }
  Scene scenes[3] = {buildScene(Kind::Course), buildScene(Kind::LitSurface),
                     buildScene(Kind::Clear)};
  for (Scene& s : scenes) {
    if (!s.renderer) {
      std::fprintf(stderr, "%s\n", s.error.c_str());
      return 1;
    }
  }
  countCourseFrames(scenes[0], n);
  countLitSurfaceFrames(scenes[1], n);
  countClearFrames(scenes[2], n);
  std::printf("%d frames of each; course frame: %d draw calls\n", n,
              scenes[0].renderer->drawCalls());
  return 0;
}

void BM_CourseFrame(benchmark::State& state) { runFrames(state, Kind::Course); }
void BM_LitSurface(benchmark::State& state) { runFrames(state, Kind::LitSurface); }
void BM_ClearAndSwap(benchmark::State& state) { runFrames(state, Kind::Clear); }

}  // namespace

BENCHMARK(BM_CourseFrame)->MeasureProcessCPUTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitSurface)->MeasureProcessCPUTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearAndSwap)->MeasureProcessCPUTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// `--frames=N` draws N frames of each scene untimed instead (for callgrind; collect under
// count*Frames).
int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--frames=", 9) == 0)
    return countFrames(std::atoi(argv[1] + 9));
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
