// One drawn frame of 300 lit meshes, water, particles and a full interface at 1280x720 on the
// software rasteriser, against a frame that only clears and swaps, measured in the same run.
#include "platform/backend/GlRenderer.h"
#include "platform/core/Log.h"
#include "platform/core/SourceTree.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Rendering.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Ui.h"

#include "bench/BenchGl.h"
#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace engine;

// The engine, the sprite loader and the renderer are all given this one root, so a relative path
// such as "sprites/panel.png" means the same file to all three.
const std::filesystem::path kContent = engine::sourceTree() / "content";
constexpr int kWidth = 1280, kHeight = 720;

// Created on the first call and kept until the process ends, because the library may call a
// benchmark function several times while settling its iteration count. A failed creation is kept
// as well, so later runs find the same null context and skip.
bench::Gl& gl() {
  static bench::Gl g = bench::makeGl(kWidth, kHeight);
  return g;
}

std::shared_ptr<Material> mat(Color c, const char* shader = "lit", const char* texture = "") {
  auto m = std::make_shared<Material>();
  m->color = c;
  m->shader = shader;
  m->texture = texture;
  return m;
}

// The cast is unchecked: it is valid only because the load asks for AssetKind::Sprite.
std::shared_ptr<Sprite> sprite(const char* path) {
  return std::static_pointer_cast<Sprite>(Assets::load(kContent, path, AssetKind::Sprite)->asset);
}

// Both anchors take the same point, so the widget has a fixed size instead of stretching with its
// parent.
GameObject& widget(Engine& e, Transform& parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject& o = e.createObject("w", &parent);
  auto& rt = o.addComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = anchor;
  rt.anchoredPosition = pos;
  rt.sizeDelta = size;
  return o;
}

// Shared by the full scene and the baseline, so both frames are drawn at the same screen size
// through the same camera.
void buildCamera(Engine& e) {
  e.input().setScreen(kWidth, kHeight);
  GameObject& cam = e.createObject("Main Camera");
  cam.tag = "MainCamera";
  cam.transform().setPosition(Vec3(0, 9, -22));
  cam.transform().lookAt(Vec3(0, 0, 4));
  cam.addComponent<Camera>();
}

// 300 meshes of every shape and pass, a sun, fog, sky, particles and a busy interface.
void buildScene(Engine& e) {
  buildCamera(e);
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(Vec3(45, -30, 0));
  sun.addComponent<Light>();
  RenderSettings& rs = e.renderSettings();
  rs.skybox = mat({0.25f, 0.45f, 0.85f, 1}, "skybox");
  rs.skybox->colorBottom = Color{0.85f, 0.9f, 1, 1};
  rs.fog = true;
  rs.fogColor = Color{0.8f, 0.87f, 0.95f, 1};
  const Mesh::Shape shapes[] = {Mesh::Shape::Sphere, Mesh::Shape::Box, Mesh::Shape::Cylinder};
  auto mesh = [](Mesh::Shape s) {
    auto m = std::make_shared<Mesh>();
    m->shape = s;
    return m;
  };
  std::shared_ptr<Mesh> meshes[3] = {mesh(shapes[0]), mesh(shapes[1]), mesh(shapes[2])};
  std::shared_ptr<Material> mats[4] = {mat({0.9f, 0.2f, 0.2f, 1}), mat({0.3f, 0.7f, 0.3f, 1}),
                                       mat({1, 1, 1, 1}, "lit", "sprites/panel.png"),
                                       mat({1, 0.8f, 0.2f, 1}, "unlit")};
  // Together with the four water planes below this makes 300 meshes. They stand in rows of 16, and
  // i / 16 must stay an integer division to give the row: i = 295 is column 7 of row 18, at x =
  // -1, z = 32.
  for (int i = 0; i < 296; ++i) {
    GameObject& o = e.createObject("m");
    o.transform().setPosition(Vec3((i % 16) * 2.0f - 15, 0.5f, (i / 16) * 2.0f - 4));
    auto& r = o.addComponent<MeshRenderer>();
    // 3 and 4 share no factor, so all 12 pairings of shape and material turn up, repeating every
    // 12 objects.
    r.mesh = meshes[i % 3];
    r.setMaterial(mats[i % 4]);
  }
  auto plane = mesh(Mesh::Shape::Plane);
  auto water = mat({0.1f, 0.35f, 0.5f, 1}, "water");
  for (int i = 0; i < 4; ++i) {
    GameObject& o = e.createObject("water");
    o.transform().setPosition(Vec3(i * 10.0f - 15, -0.2f, -10));
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = plane;
    r.setMaterial(water);
  }
  GameObject& sparks = e.createObject("sparks");
  sparks.transform().setPosition(Vec3(0, 1, 0));
  auto& ps = sparks.addComponent<ParticleSystem>();
  ps.loop = true;
  ps.rate = 200;

  GameObject& canvasObj = e.createObject("Canvas");
  canvasObj.addComponent<RectTransform>();
  canvasObj.addComponent<Canvas>();
  Transform& root = canvasObj.transform();
  const char* icons[] = {"sprites/star.png", "sprites/coin.png",  "sprites/heart.png",
                         "sprites/gear.png", "sprites/pause.png", "sprites/lock.png"};
  for (int i = 0; i < 12; ++i) {
    GameObject& b = widget(e, root, Vec2(0, 1), Vec2(60 + i * 100.0f, -50), Vec2(80, 80));
    auto& img = b.addComponent<Image>();
    img.sprite = sprite(icons[i % 6]);
    // Icons 0, 3, 6 and 9 are buttons; 0 and 6 are drawn pressed, 3 and 9 released.
    if (i % 3 == 0) b.addComponent<Button>().setPressed(i % 2 == 0);
    // Picks icons 1, 5 and 9, so icon 9 is both a button and a partly filled image.
    if (i % 4 == 1) {
      img.fillMethod = Image::FillMethod::Radial360;
      img.fillAmount = 0.7f;
    }
  }
  GameObject& panel = widget(e, root, Vec2(0.5f, 0.5f), Vec2(0, 0), Vec2(600, 360));
  panel.addComponent<Image>().sprite = sprite("sprites/panel.png");
  for (int i = 0; i < 8; ++i) {
    // Rows are 36 high and 40 apart; the last sits at -310, still within the panel's height of
    // 360.
    GameObject& t =
        widget(e, panel.transform(), Vec2(0.5f, 1), Vec2(0, -30 - i * 40.0f), Vec2(560, 36));
    auto& text = t.addComponent<Text>();
    text.text = "Level " + std::to_string(i + 1) + "   best 00:" + std::to_string(10 + i);
    text.fontSize = 28;
  }
  GameObject& bar = widget(e, root, Vec2(0.5f, 0), Vec2(0, 40), Vec2(800, 24));
  auto& fill = bar.addComponent<Image>();
  fill.fillMethod = Image::FillMethod::Horizontal;
  fill.fillAmount = 0.6f;
  fill.color = Color{0.2f, 0.8f, 0.3f, 1};
}

// Everything before the loop is set-up and stays out of the measured time. The engine is not
// stepped inside the loop, so the iterations all draw the same frozen scene.
void runFrames(benchmark::State& state, bool full) {
  Log::setEcho(false);
  bench::Gl& g = gl();
  if (!g.context) {
    state.SkipWithError("no GL 3.3 core context");
    return;
  }
  Engine e(EngineOptions{.contentDir = kContent});
  if (full)
    buildScene(e);
  else
    buildCamera(e);
  e.stepFrames(30, 1.0f / 60.0f);  // particles in flight
  // Made only after gl() has supplied a context, since its drawing needs one.
  GlRenderer renderer(kContent);
  renderer.draw(e);  // warm the caches
  for (auto _ : state) {
    renderer.draw(e);
    SDL_GL_SwapWindow(g.window);
    // Comes after the swap, so that work the swap queues is also paid for in this iteration and
    // does not spill into the next.
    g.finish();
  }
  state.counters["draw_calls"] = renderer.drawCalls();
}

void BM_DrawFrame(benchmark::State& state) { runFrames(state, true); }
void BM_ClearAndSwap(benchmark::State& state) { runFrames(state, false); }

}  // namespace

// Process CPU counts the rasteriser's worker threads; thread CPU is this thread alone (our code and
// the driver's command submission).
BENCHMARK(BM_DrawFrame)->MeasureProcessCPUTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearAndSwap)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// The same two functions again without process time; their run names lack the "/process_time"
// suffix, which keeps the two kinds apart in the reporter.
BENCHMARK(BM_DrawFrame)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  bench::TimesReporter t = bench::runAll(argc, argv);
  struct Kind {
    const char* what;
    const char* suffix;  // how the library names runs of that kind
  };
  for (Kind k : {Kind{"process CPU", "/process_time"}, Kind{"thread CPU", ""}}) {
    // Must match the registration exactly: the library puts the minimum time into the name, giving
    // "BM_DrawFrame/min_time:2.000/process_time" for the first kind. If MinTime changes above,
    // this string has to change too, or the lookup returns 0. A search by part of the name would
    // not do, as "BM_DrawFrame" occurs in both kinds.
    std::string full = std::string("BM_DrawFrame/min_time:2.000") + k.suffix;
    double draw = t.cpuOf(full), wall = t.realOf(full);
    double clear = t.cpuOf(std::string("BM_ClearAndSwap") + k.suffix);
    // The baseline is 0 when it was filtered out on the command line or skipped for want of a
    // context; there is then nothing to divide by.
    if (clear <= 0) continue;
    std::printf("draw: %s: full frame %.2f ms, clear and swap %.2f ms, ratio %.1f (wall %.2f ms)\n",
                k.what, draw, clear, draw / clear, wall);
  }
  return 0;
}
