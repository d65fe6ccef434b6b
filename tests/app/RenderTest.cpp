// Draws small scenes through the GL backend on a hidden window and compares the pictures.
// Set TIDERUN_UPDATE_REFERENCE=1 to rewrite the reference pictures (tools/make_reference.sh).
#include "platform/backend/GlFrustum.h"
#include "platform/backend/GlMeshes.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/GlShaders.h"
#include "platform/backend/GlTextures.h"
#include "platform/backend/GlUiPainter.h"
#include "platform/core/Log.h"
#include "platform/core/SourceTree.h"
#include "platform/core/Time.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/PictureCodec.h"
#include "platform/render/Rendering.h"
#include "platform/render/Texture2D.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Ui.h"

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr float kFrame = Time::kFixedDeltaTime;

const fs::path kFixtures = engine::sourceTree() / "tests" / "fixtures";
const fs::path kContent = engine::sourceTree() / "content";
const fs::path kReference = kFixtures / "render" / "basic.png";
const fs::path kWaterReference = kFixtures / "render" / "water.png";
const fs::path kShowcase = engine::sourceTree() / "docs" / "screenshots" / "fixture.png";

bool updating() {
  const char* update = std::getenv("TIDERUN_UPDATE_REFERENCE");
  return update && *update == '1';
}

// A hidden window with a GL 3.3 core context on SDL's offscreen driver (EGL, no display server).
class OffscreenGl {
 public:
  OffscreenGl(int width, int height) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      m_error = std::string("SDL video: ") + SDL_GetError();
      return;
    }
    m_sdl = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window =
        SDL_CreateWindow("render test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window) {
      m_error = std::string("window: ") + SDL_GetError();
      return;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) m_error = std::string("GL 3.3 core context: ") + SDL_GetError();
  }
  ~OffscreenGl() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    // The video subsystem stays up: unloading the GL driver mid-process trips the leak checker.
  }
  bool ok() const { return m_context != nullptr; }
  const std::string& error() const { return m_error; }

 private:
  bool m_sdl = false;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::string m_error;
};

template <class T>
std::shared_ptr<T> asset(const std::string& path, AssetKind kind) {
  Result<Assets::Loaded> r = Assets::load(kFixtures, path, kind);
  EXPECT_TRUE(r.ok()) << path << ": " << r.error();
  return r ? std::static_pointer_cast<T>(r->asset) : nullptr;
}

std::shared_ptr<Material> material(Color c, std::string shader = "lit") {
  auto m = std::make_shared<Material>();
  m->color = c;
  m->shader = std::move(shader);
  return m;
}

std::shared_ptr<Mesh> shape(Mesh::Shape s) {
  auto m = std::make_shared<Mesh>();
  m->shape = s;
  return m;
}

MeshRenderer& addMesh(Engine& e, const char* name, Mesh::Shape s, std::shared_ptr<Material> mat,
                      Vec3 pos, Vec3 scale = Vec3(1)) {
  GameObject& o = e.createObject(name);
  o.transform().setPosition(pos);
  o.transform().setLocalScale(scale);
  auto& r = o.addComponent<MeshRenderer>();
  r.mesh = shape(s);
  r.setMaterial(std::move(mat));
  return r;
}

Camera& addCamera(Engine& e, Vec3 pos, Vec3 lookAt) {
  GameObject& o = e.createObject("Main Camera");
  o.tag = "MainCamera";
  o.transform().setPosition(pos);
  o.transform().lookAt(lookAt);
  return o.addComponent<Camera>();
}

// A 320 by 240 screen, a camera at `eye` looking at `at`, and a sun turned by `sunAngles`.
Camera& addLitStage(Engine& e, Vec3 eye, Vec3 at, Vec3 sunAngles) {
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, eye, at);
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(sunAngles);
  sun.addComponent<Light>();
  return cam;
}

struct BasicScene {
  Vec3 spherePos{0, 1.0f, 0};
  Color sphereColor{0.85f, 0.1f, 0.1f, 1};
};

// Camera, sun, a red sphere on a grey box, a gradient sky and a panel with a label.
void buildBasic(Engine& e, const BasicScene& s) {
  e.input().setScreen(320, 240);
  addCamera(e, Vec3(0, 2.2f, -4.5f), Vec3(0, 0.6f, 0));
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(Vec3(50, 30, 0));
  sun.addComponent<Light>();
  e.renderSettings().skybox = asset<Material>("materials/sky", AssetKind::Material);
  addMesh(e, "Box", Mesh::Shape::Box, material({0.55f, 0.55f, 0.58f, 1}), Vec3(0, 0, 0),
          Vec3(3, 1, 3));
  addMesh(e, "Sphere", Mesh::Shape::Sphere, material(s.sphereColor), s.spherePos, Vec3(1));

  GameObject& canvasObj = e.createObject("Canvas");
  canvasObj.addComponent<RectTransform>();
  canvasObj.addComponent<Canvas>().referenceResolution = Vec2(640, 480);
  GameObject& panel = e.createObject("Panel", &canvasObj.transform());
  auto& rt = panel.addComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = Vec2(0.5f, 1);
  rt.pivot = Vec2(0.5f, 1);
  rt.anchoredPosition = Vec2(0, -16);
  rt.sizeDelta = Vec2(320, 64);
  panel.addComponent<Image>().color = Color{0.1f, 0.15f, 0.3f, 0.8f};
  GameObject& label = e.createObject("Label", &panel.transform());
  auto& lrt = label.addComponent<RectTransform>();
  lrt.anchorMin = Vec2(0, 0);
  lrt.anchorMax = Vec2(1, 1);
  lrt.sizeDelta = Vec2(0, 0);
  auto& text = label.addComponent<Text>();
  text.text = "LEVEL 1";
  text.fontSize = 36;
  text.color = Color{1, 0.85f, 0.2f, 1};
}

class RenderTest : public ::testing::Test {
 protected:
  // One context for the whole process, never torn down: unloading the GL driver before exit
  // leaves the leak checker with stacks into an unloaded library.
  static void SetUpTestSuite() {
    if (!s_gl) s_gl = new OffscreenGl(1280, 720);  // tests draw in its lower-left corner
  }
  void SetUp() override {
    if (!s_gl->ok()) GTEST_SKIP() << "no GL 3.3 core context: " << s_gl->error();
    renderer = std::make_unique<GlRenderer>(kFixtures);
  }

  // Draws one frame of `e` and reads it back through a screenshot file.
  gl::Picture frame(Engine& e) {
    e.stepFrames(1, kFrame);
    return drawn(e);
  }
  // Draws `e` as it stands, without stepping time, and reads it back.
  gl::Picture drawn(Engine& e) {
    renderer->draw(e);
    fs::path file = fs::temp_directory_path() /
                    ("tiderun_render_" + std::to_string(::getpid()) + "_" + name() + ".png");
    EXPECT_TRUE(renderer->screenshot(file));
    Result<gl::Picture> pic = gl::readPicture(file);
    EXPECT_TRUE(pic.ok()) << pic.error();
    fs::remove(file);
    return pic ? *pic : gl::Picture{};
  }
  static std::string name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Pixel at (x, y) counted from the bottom-left, as GL does.
  static Color at(const gl::Picture& p, int x, int y) {
    const uint8_t* px = &p.rgba[(static_cast<size_t>(p.height - 1 - y) * p.width + x) * 4];
    return Color{px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
  }

  static inline OffscreenGl* s_gl = nullptr;
  std::unique_ptr<GlRenderer> renderer;
};

// Close enough to the reference: tiny rounding differences pass, a moved or recoloured object not.
bool matchesReference(const gl::Picture& actual, const gl::Picture& reference,
                      std::string* why = nullptr) {
  gl::PictureDiff d = gl::comparePictures(actual, reference);
  bool ok = d.sameSize && d.meanAbsolute < 1.5 && d.shareOff < 0.005;
  if (why) {
    *why = "size " + std::string(d.sameSize ? "same" : "differs") + ", mean difference " +
           std::to_string(d.meanAbsolute) + ", share off " + std::to_string(d.shareOff);
  }
  return ok;
}

std::shared_ptr<Sprite> contentSprite(const char* path) {
  Result<Assets::Loaded> r = Assets::load(kContent, path, AssetKind::Sprite);
  EXPECT_TRUE(r.ok()) << path << ": " << r.error();
  return r ? std::static_pointer_cast<Sprite>(r->asset) : nullptr;
}

// A course over water: platforms, a ball, a blade, coins, a splash and the playing interface.
void buildShowcase(Engine& e) {
  e.input().setScreen(960, 540);
  Camera& cam = addCamera(e, Vec3(-1.5f, 4.2f, -8.5f), Vec3(1, 0.6f, 3));
  cam.fieldOfView = 55;
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(Vec3(35, 25, 0));
  sun.addComponent<Light>().intensity = 1.1f;
  RenderSettings& rs = e.renderSettings();
  rs.skybox = material({0.22f, 0.45f, 0.85f, 1}, "skybox");
  rs.skybox->colorBottom = Color{0.8f, 0.9f, 1, 1};
  rs.fog = true;
  rs.fogColor = Color{0.8f, 0.9f, 1, 1};
  rs.fogStart = 15;
  rs.fogEnd = 70;
  rs.ambient = Color{0.45f, 0.47f, 0.55f, 1};

  auto water = material({0.05f, 0.32f, 0.45f, 1}, "water");
  addMesh(e, "Water", Mesh::Shape::Plane, water, Vec3(0, -0.6f, 10), Vec3(8, 1, 8));
  auto stone = material({0.85f, 0.82f, 0.75f, 1});
  auto wood = material({0.75f, 0.5f, 0.3f, 1});
  addMesh(e, "Start", Mesh::Shape::Box, stone, Vec3(0, -0.25f, 0), Vec3(3, 0.5f, 4));
  addMesh(e, "Bridge", Mesh::Shape::Box, wood, Vec3(0.5f, -0.15f, 4.5f), Vec3(1.2f, 0.3f, 5));
  addMesh(e, "Island", Mesh::Shape::Box, stone, Vec3(2, -0.25f, 9), Vec3(4, 0.5f, 4));
  addMesh(e, "Pillar", Mesh::Shape::Cylinder, material({0.6f, 0.62f, 0.7f, 1}), Vec3(3.2f, 0.5f, 9),
          Vec3(0.6f, 0.5f, 0.6f));
  auto& blade = addMesh(e, "Blade", Mesh::Shape::Box, material({0.9f, 0.9f, 0.95f, 1}),
                        Vec3(3.2f, 1.05f, 9), Vec3(3.2f, 0.08f, 0.3f));
  blade.transform().setEulerAngles(Vec3(0, 30, 0));
  auto ball = material({0.9f, 0.12f, 0.1f, 1});
  ball->smoothness = 0.8f;
  addMesh(e, "Ball", Mesh::Shape::Sphere, ball, Vec3(-0.2f, 0.5f, 0.6f));
  auto coin = material({1, 0.8f, 0.15f, 1});
  coin->smoothness = 0.9f;
  for (int i = 0; i < 3; ++i) {
    auto& c = addMesh(e, "Coin", Mesh::Shape::Cylinder, coin, Vec3(0.5f, 0.55f, 3 + i * 1.4f),
                      Vec3(0.45f, 0.04f, 0.45f));
    c.transform().setEulerAngles(Vec3(90, 20.0f * i, 0));
  }
  GameObject& splash = e.createObject("Splash");
  splash.transform().setPosition(Vec3(-2.2f, -0.5f, 5));
  auto& ps = splash.addComponent<ParticleSystem>();
  ps.loop = true;
  ps.rate = 80;
  ps.speed = 3.5f;
  ps.size = 0.18f;
  ps.color = Color{0.85f, 0.95f, 1, 0.9f};
  ps.colorEnd = Color{0.6f, 0.8f, 1, 0};

  GameObject& canvasObj = e.createObject("Canvas");
  canvasObj.addComponent<RectTransform>();
  canvasObj.addComponent<Canvas>();
  auto widget = [&](Transform& parent, Vec2 anchor, Vec2 pos, Vec2 size) -> GameObject& {
    GameObject& o = e.createObject("Widget", &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return o;
  };
  Transform& root = canvasObj.transform();
  GameObject& bar = widget(root, Vec2(0.5f, 1), Vec2(0, -20), Vec2(420, 70));
  bar.addComponent<Image>().color = Color{0.05f, 0.1f, 0.25f, 0.65f};
  GameObject& timer = widget(bar.transform(), Vec2(0.5f, 0.5f), Vec2(0, 0), Vec2(400, 60));
  auto& t = timer.addComponent<Text>();
  t.text = "00:42.7";
  t.fontSize = 44;
  t.color = Color{1, 1, 1, 1};
  GameObject& level = widget(root, Vec2(0, 1), Vec2(24, -24), Vec2(260, 50));
  auto& lt = level.addComponent<Text>();
  lt.text = "LEVEL 7";
  lt.fontSize = 36;
  lt.alignment = Text::Alignment::Left;
  lt.color = Color{1, 0.85f, 0.2f, 1};
  GameObject& pause = widget(root, Vec2(1, 1), Vec2(-24, -24), Vec2(84, 84));
  pause.addComponent<Image>().sprite = contentSprite("sprites/pause.png");
  GameObject& progress = widget(root, Vec2(0.5f, 0), Vec2(0, 28), Vec2(600, 18));
  progress.addComponent<Image>().color = Color{0, 0, 0, 0.4f};
  GameObject& fill = widget(progress.transform(), Vec2(0, 0), Vec2(0, 0), Vec2(600, 18));
  auto& fi = fill.addComponent<Image>();
  fi.color = Color{0.3f, 0.9f, 0.4f, 1};
  fi.fillMethod = Image::FillMethod::Horizontal;
  fi.fillAmount = 0.62f;
  GameObject& dial = widget(root, Vec2(1, 0), Vec2(-40, 40), Vec2(120, 120));
  auto& di = dial.addComponent<Image>();
  di.sprite = contentSprite("sprites/ring.png");
  di.color = Color{1, 0.6f, 0.2f, 0.85f};
  di.fillMethod = Image::FillMethod::Radial360;
  di.fillAmount = 0.7f;
  GameObject& jump = widget(root, Vec2(0, 0), Vec2(40, 40), Vec2(120, 120));
  auto& ji = jump.addComponent<Image>();
  ji.sprite = contentSprite("sprites/joystick_base.png");
  ji.color = Color{1, 1, 1, 0.8f};
  jump.addComponent<Button>().setPressed(true);
}

TEST_F(RenderTest, ShowcaseDrawsEveryPassAndWaterMoves) {
  Engine e(EngineOptions{.contentDir = kContent});
  renderer = std::make_unique<GlRenderer>(kContent);  // the game's own sprites
  buildShowcase(e);
  e.stepFrames(40, kFrame);  // particles in flight
  renderer->draw(e);
  EXPECT_GE(renderer->drawCalls(), 15);  // sky, 12 meshes, particles, interface
  gl::Picture first = frame(e);
  e.stepFrames(25, kFrame);
  gl::Picture later = frame(e);
  if (updating()) {
    std::string error;
    ASSERT_TRUE(gl::writePng(kShowcase, later, error)) << error;
  }
  // Water fills the lower left; its waves move with engine time.
  Color w = at(first, 60, 150);
  EXPECT_GT(w.b, w.r) << "water should look blue";
  gl::PictureDiff d = gl::comparePictures(first, later);
  EXPECT_GT(d.shareOff, 0.001) << "nothing moved in half a second of waves and spray";
}

// The showcase facing a low sun: the water's body, sky reflection, ripples and the sun's glints
// down the middle, compared with their reference picture.
TEST_F(RenderTest, WaterAgainstTheSunMatchesReference) {
  Engine e(EngineOptions{.contentDir = kContent});
  renderer = std::make_unique<GlRenderer>(kContent);
  buildShowcase(e);
  e.input().setScreen(480, 270);
  e.find("Sun")->transform().setEulerAngles(Vec3(12, 190, 0));
  e.stepFrames(40, kFrame);
  gl::Picture pic = frame(e);
  if (updating()) {
    std::string error;
    ASSERT_TRUE(gl::writePng(kWaterReference, pic, error)) << error;
  }
  Result<gl::Picture> read = gl::readPicture(kWaterReference);
  ASSERT_TRUE(read.ok()) << kWaterReference << ": " << read.error()
                         << " (run tools/make_reference.sh)";
  std::string why;
  EXPECT_TRUE(matchesReference(pic, *read, &why)) << why;
}

TEST_F(RenderTest, BasicSceneMatchesReference) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  buildBasic(e, {});
  gl::Picture pic = frame(e);
  ASSERT_EQ(pic.width, 320);
  ASSERT_EQ(pic.height, 240);
  if (updating()) {
    std::string error;
    ASSERT_TRUE(gl::writePng(kReference, pic, error)) << error;
  }
  Result<gl::Picture> read = gl::readPicture(kReference);
  ASSERT_TRUE(read.ok()) << kReference << ": " << read.error() << " (run tools/make_reference.sh)";
  const gl::Picture& ref = *read;
  std::string why;
  EXPECT_TRUE(matchesReference(pic, ref, &why)) << why;
  EXPECT_GE(renderer->drawCalls(), 4);  // sky, box, sphere, interface
}

TEST_F(RenderTest, ChangedSceneFailsComparison) {
  Result<gl::Picture> read = gl::readPicture(kReference);
  ASSERT_TRUE(read.ok()) << read.error();
  const gl::Picture& ref = *read;
  struct Case {
    const char* what;
    BasicScene scene;
  };
  const Case cases[] = {
      {"sphere moved", {Vec3(0.6f, 1.0f, 0), Color{0.85f, 0.1f, 0.1f, 1}}},
      {"sphere recoloured", {Vec3(0, 1.0f, 0), Color{0.1f, 0.2f, 0.85f, 1}}},
  };
  for (const Case& c : cases) {
    Engine e(EngineOptions{.contentDir = kFixtures});
    buildBasic(e, c.scene);
    EXPECT_FALSE(matchesReference(frame(e), ref)) << c.what;
  }
}

TEST_F(RenderTest, HiddenObjectsAndDisabledRenderersAreNotDrawn) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 0, -5), Vec3(0, 0, 0));
  cam.background = Color{0, 0, 0, 1};
  auto& inactive =
      addMesh(e, "A", Mesh::Shape::Box, material({1, 0, 0, 1}, "unlit"), Vec3(-1.5f, 0, 0));
  auto& disabled =
      addMesh(e, "B", Mesh::Shape::Box, material({0, 1, 0, 1}, "unlit"), Vec3(1.5f, 0, 0));
  auto& parent = e.createObject("Parent");
  auto& child = addMesh(e, "C", Mesh::Shape::Box, material({0, 0, 1, 1}, "unlit"), Vec3(0, 0, 0));
  child.transform().setParent(&parent.transform());
  gl::Picture before = frame(e);
  EXPECT_GT(at(before, 160 - 70, 120).r, 0.9f);
  EXPECT_GT(at(before, 160 + 70, 120).g, 0.9f);
  EXPECT_GT(at(before, 160, 120).b, 0.9f);

  inactive.gameObject().setActive(false);
  disabled.setEnabled(false);
  parent.setActive(false);
  gl::Picture after = frame(e);
  for (int x : {160 - 70, 160, 160 + 70}) {
    Color c = at(after, x, 120);
    EXPECT_LT(c.r + c.g + c.b, 0.05f) << "x " << x;
  }
}

// The renderer keeps what it found drawable while the world's objects stand as they were: each
// change, drawn by the same renderer in the next frame, must show at once.
TEST_F(RenderTest, WhatIsDrawnFollowsObjectsComingGoingAndSwitchedOnAndOff) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  addCamera(e, Vec3(0, 0, -5), Vec3(0, 0, 0)).background = Color{0, 0, 0, 1};
  auto& left =
      addMesh(e, "A", Mesh::Shape::Box, material({1, 0, 0, 1}, "unlit"), Vec3(-1.5f, 0, 0));
  GameObject& hidden = e.createObject("Hidden");
  hidden.setActive(false);
  GameObject& bare = e.createObject("Bare");
  bare.transform().setPosition(Vec3(1.5f, 0, 0));
  GameObject* made = nullptr;
  // What each step does, and then whether the left, middle and right boxes show.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool left, middle, right;
  };
  const Step steps[] = {
      {"as built", [] {}, true, false, false},
      {"the left box's object hidden", [&] { left.gameObject().setActive(false); }, false, false,
       false},
      {"shown again", [&] { left.gameObject().setActive(true); }, true, false, false},
      {"its renderer disabled", [&] { left.setEnabled(false); }, false, false, false},
      {"enabled again", [&] { left.setEnabled(true); }, true, false, false},
      {"an object made in the middle",
       [&] {
         made = &addMesh(e, "B", Mesh::Shape::Box, material({0, 1, 0, 1}, "unlit"), Vec3(0))
                     .gameObject();
       },
       true, true, false},
      {"moved under a hidden parent", [&] { made->transform().setParent(&hidden.transform()); },
       true, false, false},
      {"taken out again", [&] { made->transform().setParent(nullptr); }, true, true, false},
      {"a renderer added to an object on the right",
       [&] {
         auto& r = bare.addComponent<MeshRenderer>();
         r.mesh = shape(Mesh::Shape::Box);
         r.setMaterial(material({0, 0, 1, 1}, "unlit"));
       },
       true, true, true},
      {"the middle one destroyed", [&] { e.destroy(*made); }, true, false, true},
  };
  for (const Step& s : steps) {
    s.change();
    gl::Picture pic = frame(e);
    EXPECT_EQ(at(pic, 160 - 70, 120).r > 0.9f, s.left) << s.what;
    EXPECT_EQ(at(pic, 160, 120).g > 0.9f, s.middle) << s.what;
    EXPECT_EQ(at(pic, 160 + 70, 120).b > 0.9f, s.right) << s.what;
  }
  // A canvas inside another is drawn by the outer one's walk; taken out, it is drawn as a canvas
  // of its own.
  auto canvas = [&](const char* name, Transform* parent) -> GameObject& {
    GameObject& o = e.createObject(name, parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = Vec2(0, 0);
    rt.anchorMax = Vec2(1, 1);
    rt.sizeDelta = Vec2(0, 0);
    o.addComponent<Canvas>();
    return o;
  };
  GameObject& outer = canvas("Outer", nullptr);
  GameObject& inner = canvas("Inner", &outer.transform());
  GameObject& corner = e.createObject("Corner", &inner.transform());
  auto& rt = corner.addComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0, 1);
  rt.sizeDelta = Vec2(40, 40);
  corner.addComponent<Image>().color = Color{1, 1, 1, 1};
  EXPECT_GT(at(frame(e), 10, 230).g, 0.9f) << "the picture in the inner canvas";
  inner.transform().setParent(nullptr);
  EXPECT_GT(at(frame(e), 10, 230).g, 0.9f) << "the inner canvas taken out of the outer";
  inner.setActive(false);
  EXPECT_LT(at(frame(e), 10, 230).g, 0.1f) << "the inner canvas hidden";
}

TEST_F(RenderTest, EveryShapeIsDrawnAndLit) {
  struct Case {
    const char* what;
    std::shared_ptr<Mesh> mesh;
    Vec3 probe;      // a world point on the shape's camera-facing side
    Vec3 turn = {};  // Euler angles that turn that side to the camera
  };
  const Case cases[] = {
      {"sphere", shape(Mesh::Shape::Sphere), Vec3(0, 0, 0)},
      {"box", shape(Mesh::Shape::Box), Vec3(0.3f, 0.3f, 0)},
      {"cylinder", shape(Mesh::Shape::Cylinder), Vec3(0, 0.8f, 0)},
      {"file mesh without normals", asset<Mesh>("models/tri.json", AssetKind::Mesh),
       Vec3(0.25f, 0.25f, 0)},
      {"plane", shape(Mesh::Shape::Plane), Vec3(0.25f, 0.25f, 0), Vec3(-90, 0, 0)},
  };
  for (const Case& c : cases) {
    Engine e(EngineOptions{.contentDir = kFixtures});
    e.input().setScreen(320, 240);
    Camera& cam = addCamera(e, Vec3(0, 0, -4), Vec3(0, 0, 0));
    cam.background = Color{0, 0, 0, 1};
    e.renderSettings().ambient = Color{0, 0, 0, 1};
    GameObject& sun = e.createObject("Sun");
    sun.transform().setEulerAngles(Vec3(0, 0, 0));  // shining along +Z, onto the faces we see
    sun.addComponent<Light>();
    auto& r = addMesh(e, c.what, Mesh::Shape::Box, material({1, 1, 1, 1}), Vec3(0));
    r.mesh = c.mesh;
    r.transform().setEulerAngles(c.turn);
    gl::Picture pic = frame(e);
    Vec3 screen = cam.worldToScreenPoint(c.probe);
    Color px = at(pic, static_cast<int>(screen.x), static_cast<int>(screen.y));
    EXPECT_GT(px.r, 0.5f) << c.what << " unlit or missing at its centre";
  }
}

// Round shapes drawn small use fewer sides; their outline must stay that of the shape. Seen head
// on through an orthographic camera, each covers a disc of known radius: the pixels it covers
// may miss the disc's area by at most half a pixel around its rim.
TEST_F(RenderTest, RoundShapesKeepTheirOutlineAtEverySize) {
  constexpr float kPixelsPerUnit = 60;  // orthographic size 2 on 240 rows
  struct Case {
    Mesh::Shape shape;
    float across;  // the diameter's scale
    float along;   // a cylinder's height scale
  };
  std::vector<Case> cases;
  for (Mesh::Shape s : {Mesh::Shape::Sphere, Mesh::Shape::Cylinder}) {
    for (float across : {0.1f, 0.2f, 0.5f, 0.8f, 2.0f, 3.5f}) cases.push_back({s, across, across});
  }
  cases.push_back({Mesh::Shape::Cylinder, 3.0f, 0.05f});  // a flat disc: round however thin
  cases.push_back({Mesh::Shape::Cylinder, 0.3f, 4.0f});   // a tall post: few pixels around
  for (const Case& c : cases) {
    Engine e(EngineOptions{.contentDir = kFixtures});
    e.input().setScreen(320, 240);
    Camera& cam = addCamera(e, Vec3(0, 0, -10), Vec3(0, 0, 0));
    cam.orthographic = true;
    cam.orthographicSize = 2;
    cam.background = Color{0, 0, 0, 1};
    auto& r = addMesh(e, "Round", c.shape, material({1, 1, 1, 1}, "unlit"), Vec3(0),
                      Vec3(c.across, c.along, c.across));
    r.transform().setEulerAngles(Vec3(90, 0, 0));  // a cylinder's axis towards the camera
    gl::Picture pic = frame(e);
    int covered = 0;
    for (size_t i = 0; i < pic.rgba.size(); i += 4) covered += pic.rgba[i] > 127 ? 1 : 0;
    float radius = 0.5f * c.across * kPixelsPerUnit;
    float area = math::kPi * radius * radius;
    EXPECT_NEAR(covered, area, math::kPi * radius + 4)
        << (c.shape == Mesh::Shape::Sphere ? "sphere" : "cylinder") << " of radius " << radius
        << " px, height scale " << c.along;
  }
}

// A round shape's mesh made fine enough that its outline and its normals are the true shape's
// within rounding, drawn as a file mesh: the way every one was drawn before its pixels met the
// view ray with the shape itself.
std::shared_ptr<Mesh> fineMesh(Mesh::Shape shape) {
  auto m = std::make_shared<Mesh>();
  m->shape = Mesh::Shape::Triangles;
  gl::MeshData d = shape == Mesh::Shape::Sphere ? gl::makeSphere(256, 160) : gl::makeCylinder(512);
  for (const gl::MeshVertex& v : d.vertices) {
    m->vertices.push_back(v.position);
    m->normals.push_back(v.normal);
  }
  m->indices = d.indices;
  return m;
}

// Lit spheres, ellipsoids and cylinders are drawn as quads whose pixels meet the view ray with
// the true shape. Against a fine mesh in the same place the picture may differ only along the
// outline (a curve against a polygon) and by rounding in the shading; where they cut through a box
// the depth must be the shape's, so the box shows in front of the same part of it.
TEST_F(RenderTest, RoundShapesMatchAFineMeshInTheSamePlace) {
  struct Case {
    const char* what;
    Vec3 pos, scale, turn;
    bool box, ortho;
    Mesh::Shape shape = Mesh::Shape::Sphere;
    int lamps = 1;  // point lights beside the sun: a lone sun reaches the pixels another way
  };
  constexpr Mesh::Shape kCylinder = Mesh::Shape::Cylinder;
  const Case cases[] = {
      {"alone", {0, 0, 0}, Vec3(1.6f), {}, false, false},
      {"cutting through a box", {0.2f, 0.3f, 0}, Vec3(1.6f), {}, true, false},
      {"off to the side", {1.7f, -0.5f, 0.8f}, Vec3(1.1f), {}, true, false},
      {"an ellipsoid turned", {0, 0.2f, 0}, {2.2f, 0.8f, 1.4f}, {20, 35, 10}, true, false},
      {"orthographic", {0.1f, 0.2f, 0}, Vec3(1.6f), {}, true, true},
      {"an ellipsoid, orthographic", {0, 0.2f, 0}, {2.2f, 0.8f, 1.4f}, {20, 35, 10}, true, true},
      {"a post through a box", {0.3f, 0, 0.2f}, {0.5f, 0.9f, 0.5f}, {}, true, false, kCylinder},
      {"a drum showing its cap",
       {0, 0.3f, 0},
       {1.6f, 0.4f, 1.6f},
       {-25, 0, 15},
       true,
       false,
       kCylinder},
      {"a log across the box",
       {0, 0.1f, 0},
       {0.7f, 1.2f, 0.7f},
       {80, 30, 0},
       true,
       false,
       kCylinder},
      {"a post, orthographic",
       {0.3f, 0, 0.2f},
       {0.6f, 0.9f, 0.6f},
       {10, 0, 20},
       true,
       true,
       kCylinder},
      {"an ellipsoid under the sun alone",
       {0, 0.2f, 0},
       {2.2f, 0.8f, 1.4f},
       {20, 35, 10},
       true,
       false,
       Mesh::Shape::Sphere,
       0},
      {"a post under the sun alone",
       {0.3f, 0, 0.2f},
       {0.5f, 0.9f, 0.5f},
       {},
       true,
       false,
       kCylinder,
       0},
      {"a drum under the sun alone, orthographic",
       {0, 0.3f, 0},
       {1.6f, 0.4f, 1.6f},
       {-25, 0, 15},
       true,
       true,
       kCylinder,
       0},
  };
  for (const Case& c : cases) {
    Engine e(EngineOptions{.contentDir = kFixtures});
    Camera& cam = addLitStage(e, Vec3(0.5f, 1.8f, -4), Vec3(0, 0, 0), Vec3(40, -30, 0));
    cam.background = Color{0, 0, 0, 1};
    cam.orthographic = c.ortho;
    cam.orthographicSize = 2;
    RenderSettings& rs = e.renderSettings();
    rs.fog = true;  // fading across the sphere: the fog's distance is the hit point's
    rs.fogStart = 2;
    rs.fogEnd = 9;
    for (int i = 0; i < c.lamps; ++i) {
      GameObject& lamp = e.createObject("Lamp");
      lamp.transform().setPosition(Vec3(-1.2f + 1.3f * i, 1.4f - 0.5f * i, -1.5f));
      Light& point = lamp.addComponent<Light>();
      point.kind = Light::Kind::Point;
      point.range = 6;
    }
    if (c.box) {
      addMesh(e, "Box", Mesh::Shape::Box, material({0.4f, 0.6f, 0.8f, 1}), Vec3(0, -0.4f, 0),
              Vec3(3, 1, 3));
    }
    auto shiny = material({0.9f, 0.5f, 0.2f, 1});
    shiny->smoothness = 0.7f;
    auto& r = addMesh(e, "Round", c.shape, shiny, c.pos, c.scale);
    r.transform().setEulerAngles(c.turn);
    gl::Picture exact = frame(e);
    r.mesh = fineMesh(c.shape);
    gl::Picture meshed = drawn(e);
    // Covered pixels: the outline's length bounds those that may differ.
    int covered = 0;
    for (size_t i = 0; i < exact.rgba.size(); i += 4)
      covered += exact.rgba[i] + exact.rgba[i + 1] + exact.rgba[i + 2] > 0 ? 1 : 0;
    const double pixels = static_cast<double>(exact.width) * exact.height;
    ASSERT_GT(covered, 2000) << c.what;
    const double outline = 2 * std::sqrt(math::kPi * covered);  // a disc's, at least
    EXPECT_LT(gl::comparePictures(exact, meshed, 32).shareOff * pixels, 0.1 * outline) << c.what;
    EXPECT_LT(gl::comparePictures(exact, meshed, 3).shareOff * pixels, 0.5 * outline) << c.what;
    EXPECT_LT(gl::comparePictures(exact, meshed, 0).meanAbsolute, 0.1) << c.what;
  }
}

// The quad cannot show a shape the near plane cuts or the eye is inside: the mesh draws it, its
// back faces culled, so what the near plane cuts away leaves the background.
TEST_F(RenderTest, RoundShapesAtTheEyeAreCutByTheNearPlane) {
  struct Case {
    const char* what;
    float eyeZ;
    Mesh::Shape shape;
  };
  const Case cases[] = {{"a sphere cut by the near plane", -0.75f, Mesh::Shape::Sphere},
                        {"a sphere around the eye", -0.2f, Mesh::Shape::Sphere},
                        {"a cylinder cut by the near plane", -0.75f, Mesh::Shape::Cylinder},
                        {"a cylinder around the eye", -0.2f, Mesh::Shape::Cylinder}};
  for (const Case& c : cases) {
    Engine e(EngineOptions{.contentDir = kFixtures});
    Camera& cam = addLitStage(e, Vec3(0, 0, c.eyeZ), Vec3(0, 0, 1), Vec3(40, -30, 0));
    cam.background = Color{0, 0, 0, 1};
    addMesh(e, "Round", c.shape, material({0.9f, 0.5f, 0.2f, 1}), Vec3(0));
    gl::Picture pic = frame(e);
    EXPECT_LT(at(pic, 160, 120).r, 0.05f) << c.what;
    if (c.eyeZ < -0.5f) EXPECT_GT(at(pic, 2, 120).r, 0.2f) << c.what << ": the rest is drawn";
  }
}

// Fog is left out of what lies wholly nearer than it starts; a long floor whose centre is that
// near still reaches into it and must fade to the fog colour at its far end.
TEST_F(RenderTest, FogReachesTheFarEndOfAnObjectCentredNearerThanItStarts) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 1, 0), Vec3(0, 0, 12));
  cam.background = Color{0, 0, 0, 1};
  RenderSettings& rs = e.renderSettings();
  rs.fog = true;
  rs.fogStart = 10;
  rs.fogEnd = 16;
  rs.fogColor = Color{1, 0, 0, 1};
  addMesh(e, "Floor", Mesh::Shape::Box, material({1, 1, 1, 1}, "unlit"), Vec3(0, -0.1f, 8),
          Vec3(4, 0.2f, 30));  // from z = -7 to 23, centred nearer than the fog's start
  gl::Picture pic = frame(e);
  Vec3 nearPx = cam.worldToScreenPoint(Vec3(0, 0, 4));
  Vec3 farPx = cam.worldToScreenPoint(Vec3(0, 0, 20));
  Color nearC = at(pic, static_cast<int>(nearPx.x), static_cast<int>(nearPx.y));
  Color farC = at(pic, static_cast<int>(farPx.x), static_cast<int>(farPx.y));
  EXPECT_GT(nearC.g, 0.9f) << "no fog before it starts";
  EXPECT_GT(farC.r, 0.9f);
  EXPECT_LT(farC.g, 0.1f) << "the far end should have faded into the fog";
}

// A box's flat faces are lit once a face and get their highlight only where it can show; a file
// mesh is always lit per pixel. The box's camera-facing side and a file quad in its place must
// look the same, highlight and fog included, wherever the light's mirror image falls.
TEST_F(RenderTest, FlatFacesLookAsIfLitPerPixel) {
  struct Case {
    const char* what;
    Vec3 sun;     // its Euler angles
    Vec3 camera;  // looking at the face's centre
    float smoothness;
    bool fog;
    bool lamp = false;  // a point light before the face as well
  };
  const Case cases[] = {
      {"matte, lit from the side", Vec3(20, 40, 0), Vec3(0.5f, 0.3f, -4), 0, false},
      {"default smoothness, the light mirrored onto the face", Vec3(0, 0, 0), Vec3(0, 0, -4), 0.2f,
       false},
      {"shiny, the mirror image just off the face's edge", Vec3(30, 0, 0), Vec3(0, 0, -3), 0.8f,
       false},
      {"shiny, the mirror image far off the face", Vec3(60, 40, 0), Vec3(1, 0.5f, -4), 0.8f, false},
      {"fogged, seen from near", Vec3(10, -15, 0), Vec3(0.3f, 0.2f, -2.5f), 0.2f, true},
      {"fogged, seen from far", Vec3(10, -15, 0), Vec3(0.3f, 0.2f, -12), 0.2f, true},
      {"a lamp's highlight where the sun's cannot show", Vec3(60, 40, 0), Vec3(0, 0, -4), 0.8f,
       false, true},
  };
  // The box's -Z face as two triangles: normal towards -Z, clockwise seen from there.
  auto quad = std::make_shared<Mesh>();
  quad->shape = Mesh::Shape::Triangles;
  quad->vertices = {
      {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}};
  quad->normals.assign(4, Vec3(0, 0, -1));
  quad->indices = {0, 1, 2, 0, 2, 3};
  for (const Case& c : cases) {
    gl::Picture pictures[2];
    std::vector<std::array<int, 2>> probes;  // points of the face on screen
    for (int asQuad = 0; asQuad < 2; ++asQuad) {
      Engine e(EngineOptions{.contentDir = kFixtures});
      e.input().setScreen(320, 240);
      Camera& camera = addCamera(e, c.camera, Vec3(0, 0, -1));
      camera.background = Color{0, 0, 0, 1};
      for (float u = -0.9f; u <= 0.9f && !asQuad; u += 0.1f) {
        for (float v = -0.9f; v <= 0.9f; v += 0.1f) {
          Vec3 px = camera.worldToScreenPoint(Vec3(u, v, -1));
          int x = static_cast<int>(px.x), y = static_cast<int>(px.y);
          if (x >= 0 && x < 320 && y >= 0 && y < 240) probes.push_back({x, y});
        }
      }
      RenderSettings& rs = e.renderSettings();
      rs.ambient = Color{0.2f, 0.2f, 0.25f, 1};
      rs.fog = c.fog;
      rs.fogColor = Color{0.3f, 0.6f, 0.9f, 1};
      rs.fogStart = 1;
      rs.fogEnd = 14;
      GameObject& sun = e.createObject("Sun");
      sun.transform().setEulerAngles(c.sun);
      sun.addComponent<Light>();
      if (c.lamp) {
        GameObject& lamp = e.createObject("Lamp");
        lamp.transform().setPosition(Vec3(0, 0, -2));
        lamp.addComponent<Light>().kind = Light::Kind::Point;
      }
      auto mat = material({0.8f, 0.5f, 0.3f, 1});
      mat->smoothness = c.smoothness;
      auto& r = addMesh(e, c.what, Mesh::Shape::Box, mat, Vec3(0), Vec3(2, 2, 2));
      if (asQuad) r.mesh = quad;
      pictures[asQuad] = frame(e);
    }
    ASSERT_GT(probes.size(), 100u) << c.what;
    float worst = 0;
    for (auto [x, y] : probes) {
      Color a = at(pictures[0], x, y), b = at(pictures[1], x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      ASSERT_GT(b.r + b.g + b.b, 0.1f) << c.what << ": the face is missing at " << x << ", " << y;
    }
    EXPECT_LE(worst * 255, 2.01f) << c.what;
  }
}

// Boxes of one kind are drawn together; boxes whose highlights differ are not. Apart from that
// the two scenes are the same, and so must their pictures be, also after a box has moved and
// another changed colour: a batch keeps its vertices only while its boxes do not change.
TEST_F(RenderTest, BoxesDrawnTogetherLookAsIfDrawnOneByOne) {
  gl::Picture pictures[2][2];
  int calls[2] = {};
  for (int apart = 0; apart < 2; ++apart) {
    Engine e(EngineOptions{.contentDir = kFixtures});
    addLitStage(e, Vec3(1, 4, -7), Vec3(0, 0, 0), Vec3(40, -60, 0)).background = Color{0, 0, 0, 1};
    const Color colours[] = {{0.9f, 0.2f, 0.1f, 1}, {0.2f, 0.8f, 0.3f, 1}, {0.2f, 0.3f, 0.9f, 1},
                             {0.9f, 0.9f, 0.2f, 1}, {0.7f, 0.3f, 0.8f, 1}, {0.5f, 0.5f, 0.5f, 1}};
    std::vector<MeshRenderer*> boxes;
    std::vector<std::shared_ptr<Material>> mats;
    for (int i = 0; i < 6; ++i) {
      auto mat = material(colours[i]);
      mats.push_back(mat);
      // Far too faint to show, but each box's own: no two draw together.
      mat->smoothness = apart ? 1e-4f * static_cast<float>(i + 1) : 0;
      auto& r = addMesh(e, "Box", Mesh::Shape::Box, mat, Vec3(i % 3 * 1.6f - 1.6f, 0, i / 3 * 1.8f),
                        Vec3(1, 0.5f + 0.3f * static_cast<float>(i), 1));
      r.transform().setEulerAngles(Vec3(0, 25.0f * static_cast<float>(i), 0));
      boxes.push_back(&r);
    }
    pictures[apart][0] = frame(e);
    calls[apart] = renderer->drawCalls();
    boxes[4]->transform().setPosition(Vec3(0.4f, 1.2f, 0.9f));
    mats[1]->color = Color{0.1f, 0.9f, 0.9f, 1};
    pictures[apart][1] = frame(e);
  }
  EXPECT_LT(calls[0], calls[1]) << "the boxes should have been drawn together";
  for (int moved = 0; moved < 2; ++moved) {
    gl::PictureDiff d = gl::comparePictures(pictures[0][moved], pictures[1][moved]);
    EXPECT_LT(d.shareOff, 0.0005) << (moved ? "after a box moved" : "before");
    EXPECT_LT(d.meanAbsolute, 0.1) << (moved ? "after a box moved" : "before");
  }
  EXPECT_GT(gl::comparePictures(pictures[0][0], pictures[0][1]).shareOff, 0.01)
      << "the moved box should show where it went";
}

// Spheres and cylinders of one program are drawn as instances of one draw, each with its own
// place, turn, size, colour and highlight: they must look exactly as drawn one by one, also in the
// next frame, after one has moved and another changed colour.
TEST_F(RenderTest, RoundShapesDrawnTogetherLookAsIfDrawnOneByOne) {
  struct Plain {
    ~Plain() { GlRenderer::setInstancing(true); }
  } restore;
  gl::Picture pictures[2][2];
  int calls[2] = {};
  for (int together = 0; together < 2; ++together) {
    GlRenderer::setInstancing(together == 1);
    Engine e(EngineOptions{.contentDir = kFixtures});
    addLitStage(e, Vec3(1, 4, -7), Vec3(0, 0, 0), Vec3(40, -60, 0)).background = Color{0, 0, 0, 1};
    std::vector<MeshRenderer*> shapes;
    std::vector<std::shared_ptr<Material>> mats;
    for (int i = 0; i < 8; ++i) {
      const float f = static_cast<float>(i);
      auto mat = material({0.2f + 0.1f * f, 0.9f - 0.1f * f, 0.3f + 0.05f * f, 1});
      mat->smoothness = 0.1f * f;
      auto& r = addMesh(e, "Round", i % 2 ? Mesh::Shape::Cylinder : Mesh::Shape::Sphere, mat,
                        Vec3(i % 4 * 1.4f - 2.1f, 0.2f * f - 0.6f, i / 4 * 1.8f),
                        Vec3(0.6f + 0.1f * f, 0.5f + 0.08f * f, 0.9f - 0.05f * f));
      r.transform().setEulerAngles(Vec3(10 * f, 25 * f, 5 * f));
      shapes.push_back(&r);
      mats.push_back(mat);
    }
    pictures[together][0] = frame(e);
    calls[together] = renderer->drawCalls();
    shapes[3]->transform().setPosition(Vec3(0.4f, 1.4f, 0.9f));
    mats[4]->color = Color{0.1f, 0.2f, 0.95f, 1};
    pictures[together][1] = frame(e);
  }
  EXPECT_LT(calls[1], calls[0]) << "the shapes should have been drawn together";
  for (int changed = 0; changed < 2; ++changed) {
    EXPECT_EQ(gl::comparePictures(pictures[0][changed], pictures[1][changed], 0).shareOff, 0)
        << (changed ? "after the changes" : "before");
  }
  EXPECT_GT(gl::comparePictures(pictures[1][0], pictures[1][1]).shareOff, 0.005)
      << "the moved and recoloured shapes should show the change";
}

// Batches share one index list, extended as a batch grows: boxes switched on later must draw as
// they do when there from the start, in a batch of their own kind and in one of another.
TEST_F(RenderTest, BoxesJoiningABatchDrawAsIfThereFromTheStart) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  addLitStage(e, Vec3(0, 5, -8), Vec3(0, 0, 1), Vec3(50, -40, 0)).background = Color{0, 0, 0, 1};
  auto matte = material({0.3f, 0.6f, 0.9f, 1});
  matte->smoothness = 0;
  auto shiny = material({0.9f, 0.5f, 0.2f, 1});
  shiny->smoothness = 0.5f;
  std::vector<MeshRenderer*> later;
  for (int i = 0; i < 12; ++i) {
    auto& r = addMesh(e, "Box", Mesh::Shape::Box, i % 2 ? shiny : matte,
                      Vec3(static_cast<float>(i % 4) * 1.5f - 2.25f, 0, (i / 4) * 1.8f),
                      Vec3(1, 0.4f + 0.1f * static_cast<float>(i), 1));
    if (i >= 4) later.push_back(&r);
  }
  for (MeshRenderer* r : later) r->setEnabled(false);
  e.stepFrames(1, kFrame);
  drawn(e);
  for (MeshRenderer* r : later) r->setEnabled(true);
  gl::Picture grown = drawn(e);
  renderer = std::make_unique<GlRenderer>(kFixtures);
  gl::Picture fresh = drawn(e);
  EXPECT_EQ(gl::comparePictures(grown, fresh, 0).shareOff, 0);
  for (MeshRenderer* r : later) r->setEnabled(false);
  EXPECT_GT(gl::comparePictures(fresh, drawn(e), 0).shareOff, 0.02)
      << "the later boxes should show";
}

// Water is blended over the scenery under it only around what reaches below its top. Boxes
// standing in it, one under it, one inside another, one behind another, one through another, a
// rock and a buoy, seen from four sides (once close enough for the near plane to cut them): each
// picture must be the one drawn with the water blended over the whole screen, and the sunken box
// must show in it.
TEST_F(RenderTest, SceneryUnderWaterLooksAsIfTheWaterCoveredTheScreen) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  Camera& cam = addLitStage(e, Vec3(0, 3, -6), Vec3(0, 0, 0), Vec3(40, -30, 0));
  e.renderSettings().skybox = asset<Material>("materials/sky", AssetKind::Material);
  addMesh(e, "Water", Mesh::Shape::Plane, material({0.1f, 0.4f, 0.6f, 0.7f}, "water"), Vec3(0),
          Vec3(2, 1, 2));
  auto stone = material({0.8f, 0.75f, 0.6f, 1});
  auto red = material({0.85f, 0.2f, 0.15f, 1});
  addMesh(e, "Post", Mesh::Shape::Box, stone, Vec3(0, 0, 2), Vec3(0.6f, 3, 0.6f))
      .transform()
      .setEulerAngles(Vec3(0, 30, 0));
  addMesh(e, "Plank", Mesh::Shape::Box, red, Vec3(0, -0.05f, 2), Vec3(7, 0.2f, 0.3f))
      .transform()
      .setEulerAngles(Vec3(0, 30, 0));
  auto& sunk =
      addMesh(e, "Sunk", Mesh::Shape::Box, red, Vec3(-1.6f, -0.7f, 2.5f), Vec3(2, 0.5f, 1.5f));
  sunk.transform().setEulerAngles(Vec3(10, -20, 5));
  addMesh(e, "Hull", Mesh::Shape::Box, stone, Vec3(2, 0, 1), Vec3(1.2f, 1, 3));
  addMesh(e, "Stripe", Mesh::Shape::Box, red, Vec3(2, -0.1f, 1), Vec3(1.25f, 0.2f, 3.05f));
  addMesh(e, "Wall", Mesh::Shape::Box, stone, Vec3(-1, 0.4f, 0.8f), Vec3(1.5f, 1.4f, 0.3f));
  addMesh(e, "Behind", Mesh::Shape::Box, red, Vec3(-1, -0.4f, 1.6f), Vec3(0.8f, 0.6f, 0.5f));
  addMesh(e, "Rock", Mesh::Shape::Sphere, stone, Vec3(1, -0.3f, 4), Vec3(1.4f, 0.9f, 1.2f));
  addMesh(e, "Near", Mesh::Shape::Box, red, Vec3(-3, -0.2f, -1), Vec3(0.5f, 1, 3));
  addMesh(e, "Buoy", Mesh::Shape::Cylinder, red, Vec3(-2.5f, -0.3f, -2.3f), Vec3(0.6f, 0.5f, 0.6f));
  addMesh(e, "Ball", Mesh::Shape::Sphere, red, Vec3(-0.4f, -0.1f, 0.3f), Vec3(0.7f));
  e.stepFrames(10, kFrame);
  struct View {
    const char* what;
    Vec3 eye, at;
  };
  const View views[] = {
      {"down from behind", {0, 3, -6}, {0, -0.3f, 2}},
      {"low across the surface", {-5.5f, 0.5f, 0.5f}, {1, -0.3f, 2}},
      {"beside the near box", {-3, 0.5f, -2.55f}, {-1, -0.5f, 2}},
      {"high from the far side", {3, 5, 7}, {0, -0.5f, 1.5f}},
  };
  for (const View& v : views) {
    cam.transform().setPosition(v.eye);
    cam.transform().lookAt(v.at);
    renderer->drawWaterOverSceneryEverywhere(false);
    gl::Picture near = drawn(e);
    renderer->drawWaterOverSceneryEverywhere(true);
    gl::Picture everywhere = drawn(e);
    EXPECT_EQ(gl::comparePictures(near, everywhere, 0).shareOff, 0) << v.what;
    sunk.setEnabled(false);
    gl::Picture without = drawn(e);
    sunk.setEnabled(true);
    EXPECT_GT(gl::comparePictures(everywhere, without, 0).shareOff, 0.002)
        << v.what << ": the sunken box should show through the water";
  }
  renderer->drawWaterOverSceneryEverywhere(false);
}

TEST_F(RenderTest, OrthographicCameraShowsOrthographicSize) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 0, -10), Vec3(0, 0, 0));
  cam.orthographic = true;
  cam.orthographicSize = 2;  // 4 units tall: a unit box fills a quarter of the height
  cam.background = Color{0, 0, 0, 1};
  addMesh(e, "Box", Mesh::Shape::Box, material({1, 1, 1, 1}, "unlit"), Vec3(0, 0, 0));
  gl::Picture pic = frame(e);
  EXPECT_GT(at(pic, 160, 120 + 25).r, 0.9f);
  EXPECT_LT(at(pic, 160, 120 + 35).r, 0.1f);
  EXPECT_GT(at(pic, 160 + 25, 120).r, 0.9f);
  EXPECT_LT(at(pic, 160 + 35, 120).r, 0.1f);
}

TEST_F(RenderTest, ImageFillsAndButtonTints) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  GameObject& canvas = e.createObject("Canvas");
  canvas.addComponent<RectTransform>();
  canvas.addComponent<Canvas>().referenceResolution = Vec2(320, 240);
  auto addImage = [&](const char* n, Vec2 pos, Image::FillMethod fill, float amount) -> Image& {
    GameObject& o = e.createObject(n, &canvas.transform());
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = Vec2(0, 0);
    rt.pivot = Vec2(0, 0);
    rt.anchoredPosition = pos;
    rt.sizeDelta = Vec2(60, 60);
    auto& img = o.addComponent<Image>();
    img.fillMethod = fill;
    img.fillAmount = amount;
    return img;
  };
  addImage("H", Vec2(10, 10), Image::FillMethod::Horizontal, 0.5f);
  addImage("V", Vec2(90, 10), Image::FillMethod::Vertical, 0.25f);
  addImage("R", Vec2(170, 10), Image::FillMethod::Radial360, 0.25f);
  Image& pressed = addImage("P", Vec2(10, 100), Image::FillMethod::Simple, 1);
  pressed.gameObject().addComponent<Button>().setPressed(true);
  Image& off = addImage("D", Vec2(90, 100), Image::FillMethod::Simple, 1);
  off.gameObject().addComponent<Button>().interactable = false;
  gl::Picture pic = frame(e);  // no camera: black behind the interface

  EXPECT_GT(at(pic, 10 + 15, 40).r, 0.95f);      // left half of the horizontal fill
  EXPECT_LT(at(pic, 10 + 45, 40).r, 0.05f);      // right half empty
  EXPECT_GT(at(pic, 90 + 30, 10 + 7).r, 0.95f);  // bottom quarter of the vertical fill
  EXPECT_LT(at(pic, 90 + 30, 10 + 30).r, 0.05f);
  EXPECT_GT(at(pic, 170 + 45, 10 + 45).r, 0.95f);  // radial quarter: top-right only
  EXPECT_LT(at(pic, 170 + 15, 10 + 45).r, 0.05f);
  EXPECT_LT(at(pic, 170 + 45, 10 + 15).r, 0.05f);
  EXPECT_NEAR(at(pic, 40, 130).r, 0.78f, 0.02f);         // pressed tint
  EXPECT_NEAR(at(pic, 120, 130).r, 0.6f * 0.5f, 0.02f);  // disabled tint, half see-through
}

// Pictures are drawn without their fully transparent texels, their one-coloured middles without
// the texture, texts line by line, and pieces gather into one batch past pictures they do not
// overlap. Over a patterned backdrop, stretched, at fractional places, at several mipmap levels,
// overlapping and half see-through, all of it must look as each picture drawn whole in turn.
TEST_F(RenderTest, PicturesDrawnInPartsLookAsDrawnWhole) {
  auto build = [](Engine& e) {
    e.input().setScreen(320, 240);
    GameObject& canvas = e.createObject("Canvas");
    canvas.addComponent<RectTransform>();
    canvas.addComponent<Canvas>().referenceResolution = Vec2(320, 240);
    auto add = [&](Vec2 pos, Vec2 size, const char* sprite, Color c) -> Image& {
      GameObject& o = e.createObject("Picture", &canvas.transform());
      auto& rt = o.addComponent<RectTransform>();
      rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0, 0);
      rt.anchoredPosition = pos;
      rt.sizeDelta = size;
      auto& image = o.addComponent<Image>();
      if (sprite) image.sprite = contentSprite(sprite);
      image.color = c;
      return image;
    };
    for (int i = 0; i < 8; ++i) {  // stripes for the see-through parts to show
      add(Vec2(40.0f * i, 0), Vec2(40, 240), nullptr, Color{0.1f * i, 0.9f - 0.1f * i, 0.5f, 1});
    }
    add(Vec2(3.3f, 180.6f), Vec2(310.2f, 40.7f), "sprites/button.png", {0.1f, 0.2f, 0.4f, 0.75f});
    add(Vec2(10, 10), Vec2(120, 45), "sprites/button.png", {1, 1, 1, 0.8f});
    add(Vec2(140.5f, 20.25f), Vec2(130.4f, 130.4f), "sprites/joystick_base.png", {1, 1, 1, 1});
    add(Vec2(180.7f, 60.1f), Vec2(50, 50), "sprites/joystick_knob.png", {1, 1, 1, 1});
    add(Vec2(12, 120), Vec2(21, 19), "sprites/circle.png", {1, 0.5f, 0.2f, 0.9f});
    add(Vec2(60.2f, 100.9f), Vec2(41, 41), "sprites/circle.png", {0.2f, 0.3f, 0.5f, 0.8f});
    add(Vec2(60.2f, 100.9f), Vec2(41, 41), "sprites/pause.png", {1, 1, 1, 1});
    for (int i = 0; i < 3; ++i) {  // apart: drawn together
      add(Vec2(110.0f + 36 * i, 190.5f), Vec2(30, 30), "sprites/heart.png", {1, 1, 1, 1});
      add(Vec2(128.0f + 36 * i, 200), Vec2(16, 16), "sprites/coin.png", {1, 1, 1, 1});
    }
    Image& part = add(Vec2(20, 60), Vec2(110.5f, 30), "sprites/button.png", {0.9f, 0.3f, 0.3f, 1});
    part.fillMethod = Image::FillMethod::Horizontal;
    part.fillAmount = 0.63f;
    Image& dial = add(Vec2(270, 150), Vec2(44, 44), "sprites/ring.png", {1, 1, 1, 1});
    dial.fillMethod = Image::FillMethod::Radial360;
    dial.fillAmount = 0.6f;
    GameObject& label = e.createObject("Label", &canvas.transform());
    auto& rt = label.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0, 0);
    rt.anchoredPosition = Vec2(10, 170);
    rt.sizeDelta = Vec2(300, 60);
    auto& text = label.addComponent<Text>();
    text.text = "Level - 1\nroll straight down the pier";
    text.fontSize = 18;
    text.color = Color{1, 1, 1, 0.9f};
    add(Vec2(100, 185), Vec2(40, 30), nullptr, {0, 0, 0, 0.5f});                    // over the text
    add(Vec2(300.2f, 5.1f), Vec2(0.6f, 0.6f), "sprites/button.png", {1, 1, 1, 1});  // no pixel
    add(Vec2(-20.5f, 100), Vec2(60, 40), "sprites/button.png", {0.3f, 0.8f, 0.3f, 0.9f});
  };
  gl::Picture pictures[2];
  int calls[2] = {};
  for (int whole = 0; whole < 2; ++whole) {
    gl::UiPainter::setShortcuts(!whole);
    Engine e(EngineOptions{.contentDir = kContent});
    renderer = std::make_unique<GlRenderer>(kContent);
    build(e);
    pictures[whole] = frame(e);
    calls[whole] = renderer->drawCalls();
  }
  gl::UiPainter::setShortcuts(true);
  ASSERT_EQ(pictures[0].rgba.size(), pictures[1].rgba.size());
  int worst = 0, off = 0;
  for (size_t i = 0; i < pictures[0].rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      int d = std::abs(int{pictures[0].rgba[i + c]} - int{pictures[1].rgba[i + c]});
      worst = std::max(worst, d);
      off += d > 0 ? 1 : 0;
    }
  }
  EXPECT_LE(worst, 1) << "a pixel differs by more than rounding";
  EXPECT_LT(off, 200) << "channels off by one: more than rounding explains";
  EXPECT_LT(calls[0], calls[1]) << "pictures apart should have been drawn together";
}

// Share of the pixels in a box around (x, y), counted from the bottom-left, that match `want`.
double shareOf(const gl::Picture& p, int x, int y, int half, bool (*want)(Color)) {
  int hits = 0, all = 0;
  for (int j = y - half; j <= y + half; ++j) {
    for (int i = x - half; i <= x + half; ++i, ++all) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(p.height - 1 - j) * p.width + i) * 4];
      if (want(Color{px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1})) ++hits;
    }
  }
  return static_cast<double>(hits) / all;
}

bool magenta(Color c) { return c.r > 0.9f && c.g < 0.1f && c.b > 0.9f; }
bool black(Color c) { return c.r < 0.1f && c.g < 0.1f && c.b < 0.1f; }

// A 64-pixel interface object at the bottom-left of a 320x240 canvas.
GameObject& addIcon(Engine& e) {
  GameObject& canvas = e.createObject("Canvas");
  canvas.addComponent<RectTransform>();
  canvas.addComponent<Canvas>().referenceResolution = Vec2(320, 240);
  GameObject& icon = e.createObject("Icon", &canvas.transform());
  auto& rt = icon.addComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0, 0);
  rt.sizeDelta = Vec2(64, 64);
  return icon;
}

// A picture that cannot be read is drawn as magenta and black squares, on a mesh and on an image.
TEST_F(RenderTest, MissingPicturesAreLoggedAndDrawnAsAPlaceholder) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 0, -2), Vec3(0, 0, 0));
  cam.background = Color{0, 0, 0, 1};
  auto mat = material({1, 1, 1, 1}, "unlit");
  mat->path = "materials/broken";
  mat->texture = "sprites/nowhere.png";
  addMesh(e, "Box", Mesh::Shape::Box, mat, Vec3(0, 0, 0));

  GameObject& icon = addIcon(e);
  Result<Assets::Loaded> missing =
      Assets::load(kFixtures, "sprites/nowhere.png", AssetKind::Sprite);
  ASSERT_TRUE(missing && missing->asset->missing) << missing.error();
  icon.addComponent<Image>().sprite = std::static_pointer_cast<Sprite>(missing->asset);

  LogCapture log;
  gl::Picture pic = frame(e);
  EXPECT_TRUE(log.contains("sprites/nowhere.png: texture"));
  for (auto [x, y, what] : {std::tuple(160, 120, "the mesh"), std::tuple(32, 32, "the image")}) {
    EXPECT_GT(shareOf(pic, x, y, 20, magenta), 0.2) << what;
    EXPECT_GT(shareOf(pic, x, y, 20, black), 0.2) << what;
  }
}

// A downloaded icon arrives decoded: what is drawn is its pixels, and its file (the picture as it
// came, kept for anything that reads pictures by path) is not decoded again on the game thread.
TEST_F(RenderTest, APictureMadeAtRunTimeIsDrawnFromItsPixelsNotDecodedAgain) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  GameObject& icon = addIcon(e);
  constexpr int kSide = 8;
  std::vector<uint8_t> red(kSide * kSide * 4), blue(kSide * kSide * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 255, red[i + 3] = 255;
    blue[i + 2] = 255, blue[i + 3] = 255;
  }
  auto texture = std::make_shared<Texture2D>(kSide, kSide);
  ASSERT_TRUE(texture->setPixels(red));
  // A file that disagrees with the pixels shows which of the two is drawn.
  ASSERT_TRUE(texture->applyEncoded(encodePng(kSide, kSide, blue)));
  icon.addComponent<Image>().sprite =
      Texture2D::createSprite(texture, {0, 0, kSide, kSide}, {0.5f, 0.5f}, 100);
  gl::Picture pic = frame(e);
  const Color c = at(pic, 32, 32);
  EXPECT_GT(c.r, 0.95f);
  EXPECT_LT(c.b, 0.05f);
}

// A texture made after another is gone may get the other's file number, and a texture applied
// again keeps its sprite: either way the new pixels are drawn, not the upload of the old ones.
TEST_F(RenderTest, APictureMadeAtRunTimeIsDrawnAfreshWhenReplacedOrAppliedAgain) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Image& image = addIcon(e).addComponent<Image>();
  constexpr int kSide = 8;
  auto filled = [&](uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b;
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
  };
  auto show = [&](const std::vector<uint8_t>& rgba) {
    auto texture = std::make_shared<Texture2D>(kSide, kSide);
    EXPECT_TRUE(texture->setPixels(rgba));
    EXPECT_TRUE(texture->apply());
    image.sprite = Texture2D::createSprite(texture, {0, 0, kSide, kSide}, {0.5f, 0.5f}, 100);
    return texture.get();
  };
  show(filled(255, 0, 0));
  EXPECT_GT(at(frame(e), 32, 32).r, 0.95f);

  show(filled(0, 0, 255));  // the red one is gone with its sprite
  Color c = at(frame(e), 32, 32);
  EXPECT_GT(c.b, 0.95f);
  EXPECT_LT(c.r, 0.05f);

  Texture2D* again = show(filled(0, 255, 0));
  EXPECT_GT(at(frame(e), 32, 32).g, 0.95f);
  ASSERT_TRUE(again->setPixels(filled(255, 0, 0)));
  ASSERT_TRUE(again->apply());
  c = at(frame(e), 32, 32);
  EXPECT_GT(c.r, 0.95f);
  EXPECT_LT(c.g, 0.05f);
}

// The smaller copies a picture came with are what it is drawn small from; copies that do not fit
// its size are made again.
TEST_F(RenderTest, APictureMadeAtRunTimeIsDrawnSmallFromTheCopiesItCameWith) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  GameObject& icon = addIcon(e);
  icon.getComponent<RectTransform>()->sizeDelta = Vec2(8, 8);
  Image& image = icon.addComponent<Image>();
  constexpr int kSide = 64;
  DecodedPicture red{kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4)};
  for (size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = 255, red.rgba[i + 3] = 255;
  makeMipmaps(red);
  ASSERT_EQ(red.mipmaps.size(), 6u);  // 32 down to 1
  std::vector<std::vector<uint8_t>> green = red.mipmaps;
  for (auto& level : green) {
    for (size_t i = 0; i < level.size(); i += 4) level[i] = 0, level[i + 1] = 255;
  }
  for (auto [levels, drawnGreen] :
       {std::pair(green, true),
        std::pair(std::vector<std::vector<uint8_t>>(green.begin(), green.end() - 1), false)}) {
    auto texture = std::make_shared<Texture2D>(kSide, kSide);
    ASSERT_TRUE(texture->setPixels(red.rgba));
    texture->setMipmaps(levels);
    ASSERT_TRUE(texture->apply());
    image.sprite = Texture2D::createSprite(texture, {0, 0, kSide, kSide}, {0.5f, 0.5f}, 100);
    const Color c = at(frame(e), 4, 4);
    EXPECT_EQ(c.g > 0.9f, drawnGreen) << levels.size() << " levels";
    EXPECT_EQ(c.r > 0.9f, !drawnGreen) << levels.size() << " levels";
  }
}

// The size a picture declares is checked before its pixels are decoded.
TEST_F(RenderTest, APictureDeclaringMoreThanTheLargestSideIsNotDecoded) {
  // Refused from its header: no pixels come back.
  Result<gl::Picture> pic = gl::readPicture(kFixtures / "sprites" / "huge.png");
  EXPECT_FALSE(pic.ok());
  EXPECT_EQ(pic.error(), "declares 16384x16384 pixels, more than 4096x4096");
}

TEST_F(RenderTest, BodiesDrawBetweenPhysicsSteps) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 0, -10), Vec3(0, 0, 0));
  cam.orthographic = true;
  cam.orthographicSize = 3;
  cam.background = Color{0, 0, 0, 1};
  auto& r = addMesh(e, "Ball", Mesh::Shape::Box, material({1, 1, 1, 1}, "unlit"), Vec3(0, 0, 0),
                    Vec3(0.4f));
  auto& body = r.gameObject().addComponent<Rigidbody>();
  body.useGravity = false;
  r.gameObject().addComponent<BoxCollider>();
  body.setVelocity(Vec3(10, 0, 0));  // 0.2 units per step: a visible jump between steps
  e.stepFrames(6, kFrame);
  Vec3 pos;
  Quat rot;
  ASSERT_TRUE(body.renderPose(e.time().physicsAlpha(), pos, rot));
  // Half a step since the last physics step: drawn half-way between the two poses.
  e.step(0.01f);
  ASSERT_TRUE(body.renderPose(e.time().physicsAlpha(), pos, rot));
  renderer->draw(e);
  fs::path file =
      fs::temp_directory_path() / ("tiderun_render_pose_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(renderer->screenshot(file));
  Result<gl::Picture> read = gl::readPicture(file);
  ASSERT_TRUE(read.ok()) << read.error();
  const gl::Picture& pic = *read;
  fs::remove(file);
  // 40 pixels per unit: find the drawn box's centre along the middle row.
  int first = -1, last = -1;
  for (int x = 0; x < 320; ++x) {
    if (at(pic, x, 120).r > 0.5f) {
      if (first < 0) first = x;
      last = x;
    }
  }
  ASSERT_GE(first, 0);
  float drawnX = ((first + last + 1) * 0.5f - 160) / 40.0f;
  EXPECT_NEAR(drawnX, pos.x, 0.03f);
  EXPECT_GT(std::abs(drawnX - body.transform().position().x), 0.05f)
      << "drawn at the transform, not between physics poses";
}

// Low over a wide sea the far cells of the water's grid are drawn coarse beside fine ones; the two
// must meet without a crack for the clear colour to show through.
TEST_F(RenderTest, FarWaterHasNoCracksWhereCellsTurnCoarse) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 1.5f, -190), Vec3(0, 1.5f, 0));  // looking along the sea
  cam.background = Color{1, 0, 1, 1};
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(Vec3(40, 20, 0));
  sun.addComponent<Light>();
  addMesh(e, "Water", Mesh::Shape::Plane, material({0.1f, 0.45f, 0.7f, 0.9f}, "water"), Vec3(0),
          Vec3(40, 1, 40));  // cells of 12.5 units, a few pixels each beyond about 40 units
  for (int step = 0; step < 3; ++step) {
    gl::Picture pic = frame(e);
    int cracks = 0;
    // The sea's far edge lies a pixel below the middle row; the cells turn coarse just below it.
    for (int y = 0; y < 120 - 3; ++y) {
      for (int x = 0; x < 320; ++x) cracks += magenta(at(pic, x, y)) ? 1 : 0;
    }
    EXPECT_EQ(cracks, 0) << "step " << step;
    e.stepFrames(20, kFrame);  // other waves, other cracks if the cells do not meet
  }
}

// The largest cosine between a direction and the ways from a box's points to a viewpoint, against
// the largest over many points of the box: never below it (the renderer would take glints for
// impossible), and not far above it.
TEST(WaterGlints, LargestCosineToABoxBoundsEveryPoint) {
  struct Case {
    const char* what;
    Vec3 from, corner;
    std::array<Vec3, 3> edges;
    Vec3 along;
  };
  const std::array<Vec3, 3> slab{Vec3(10, 0, 0), Vec3(0, 0, 12), Vec3(0, 0.4f, 0)};
  const Case cases[] = {
      {"seen from above and beside", {0, 3, 0}, {4, -0.2f, 6}, slab, {0.3f, 0.6f, -0.7f}},
      {"low and far, skew", {0, 1.5f, 0}, {-20, -0.2f, 40}, slab, {0.1f, 0.2f, -0.97f}},
      {"the ray meets it", {2, 3, 3}, {0, -0.2f, 0}, slab, {0.1f, 1, 0.2f}},
      {"the best is inside an edge", {0, 2, -5}, {-30, -0.2f, 0}, slab, {0, 0.35f, 0.94f}},
      {"a slanted box",
       {1, 4, 2},
       {3, 0, 3},
       {Vec3(6, 1, 2), Vec3(-1, 0, 7), Vec3(0, 0.4f, 0)},
       {-0.5f, 0.5f, -0.7f}}};
  for (const Case& c : cases) {
    Vec3 along = glm::normalize(c.along);
    float bound = gl::largestCosine(c.from, c.corner, c.edges, along);
    float sampled = -1;
    constexpr int kSteps = 40;
    for (int a = 0; a <= kSteps; ++a) {
      for (int b = 0; b <= kSteps; ++b) {
        for (int h = 0; h <= 4; ++h) {
          Vec3 p = c.corner + c.edges[0] * (a / float(kSteps)) + c.edges[1] * (b / float(kSteps)) +
                   c.edges[2] * (h / 4.0f);
          sampled = std::max(sampled, glm::dot(glm::normalize(c.from - p), along));
        }
      }
    }
    EXPECT_GE(bound, sampled - 1e-5f) << c.what;
    EXPECT_LE(bound, sampled + 0.01f) << c.what;
  }
}

// Of a box reaching off screen only its part on screen counts: the bound over that part is never
// below the largest over its points inside the view volume, and not far above it; where none of it
// is inside there is nothing to bound.
TEST(WaterGlints, LargestCosineOnScreenBoundsEveryPointOnScreen) {
  struct View {
    Vec3 eye, at;
    bool ortho = false;
    Mat4 viewProj() const {
      Mat4 proj = ortho ? glm::orthoLH_NO(-4.0f, 4.0f, -3.0f, 3.0f, 0.3f, 1000.0f)
                        : glm::perspectiveLH_NO(glm::radians(60.0f), 4.0f / 3, 0.3f, 1000.0f);
      return proj * glm::lookAtLH(eye, at, Vec3(0, 1, 0));
    }
  };
  struct Case {
    const char* what;
    View view;
    Vec3 corner;
    std::array<Vec3, 3> edges;
    Vec3 along;
  };
  // Looking ahead and down over groups of ten by twelve units, one starting at the camera's feet.
  const View ahead{{0, 5.5f, -11.5f}, {0, 1, 5}};
  const std::array<Vec3, 3> group{Vec3(10, 0, 0), Vec3(0, 0, 12), Vec3(0, 0.42f, 0)};
  const Vec3 feet(0, -0.21f, -9.6f);
  const Vec3 sunMirror(-0.32f, 0.77f, 0.56f);  // a sun high behind the camera, to its right
  const Case cases[] = {
      {"cut by the bottom edge and the right side", ahead, feet, group, sunMirror},
      {"reaching behind the camera",
       {{3, 2, 1}, {3, 0, 12}},
       {0, -0.21f, -4},
       group,
       {0.2f, 0.6f, -0.77f}},
      {"a corner of the near plane inside it",
       {{0.5f, 0.45f, 0.3f}, {0.6f, -1, 1}},
       {0, -0.21f, 0},
       {Vec3(1, 0, 0), Vec3(0, 0, 1.2f), Vec3(0, 0.42f, 0)},
       {0.5f, 0.2f, 0.84f}},
      {"cut by the top edge, skew",
       {{-2, 1, -4}, {6, 0.5f, 20}},
       {-20, -0.21f, 30},
       {Vec3(12, 0, 3), Vec3(-2, 0, 9), Vec3(0, 0.42f, 0)},
       {0.1f, 0.3f, -0.95f}},
      {"the view ray meets its part on screen",
       {{0, 4, -6}, {0, 0, 4}},
       {-4, -0.21f, -3},
       group,
       {-1, 4, -8}},
      {"the view ray meets only its part off screen", ahead, feet, group, {-3, 5.5f, -3.5f}},
      {"wholly on screen", {{5, 8, -20}, {5, 0, 6}}, {0, -0.21f, 0}, group, sunMirror},
      {"wholly beside the screen", ahead, {40, -0.21f, -9.6f}, group, sunMirror},
      {"an orthographic view, the best on an edge of the view volume",
       {{2.93f, 2.61f, 1.47f}, {3.76f, 1.37f, 2.85f}, true},
       {1.28f, -0.21f, -3.14f},
       {Vec3(2.49f, 0, 0), Vec3(0, 0, 2.75f), Vec3(0, 0.42f, 0)},
       {0.093f, 0.457f, 0.885f}},
      {"an orthographic view cut across",
       {{4, 6, -8}, {4, 0, 4}, true},
       {-2, -0.21f, -6},
       group,
       {-0.3f, 0.8f, 0.5f}},
  };
  for (const Case& c : cases) {
    const Vec3& eye = c.view.eye;
    Mat4 viewProj = c.view.viewProj();
    gl::Frustum frustum = gl::frustumOf(viewProj, Vec2(0));
    Vec3 along = glm::normalize(c.along);
    float bound = gl::largestCosine(eye, c.corner, c.edges, along, frustum);
    float sampled = -std::numeric_limits<float>::infinity();
    auto sample = [&](Vec3 p) {
      Vec4 q = viewProj * Vec4(p, 1);
      if (std::max({std::abs(q.x), std::abs(q.y), std::abs(q.z)}) > q.w * 1.00001f) return;
      sampled = std::max(sampled, glm::dot(glm::normalize(eye - p), along));
    };
    // Points all through the box, and where the rays through the screen, its edges included,
    // cross the box's levels.
    constexpr int kSteps = 100;
    for (int a = 0; a <= kSteps; ++a) {
      for (int b = 0; b <= kSteps; ++b) {
        for (int h = 0; h <= 4; ++h) {
          sample(c.corner + c.edges[0] * (a / float(kSteps)) + c.edges[1] * (b / float(kSteps)) +
                 c.edges[2] * (h / 4.0f));
        }
      }
    }
    Mat4 toWorld = glm::inverse(viewProj);
    glm::mat2 across(Vec2(c.edges[0].x, c.edges[0].z), Vec2(c.edges[1].x, c.edges[1].z));
    for (int x = 0; x <= 160; ++x) {
      for (int y = 0; y <= 120; ++y) {
        Vec4 n = toWorld * Vec4(x / 80.0f - 1, y / 60.0f - 1, -1, 1);
        Vec4 f = toWorld * Vec4(x / 80.0f - 1, y / 60.0f - 1, 1, 1);
        Vec3 from = Vec3(n) / n.w, way = Vec3(f) / f.w - from;
        for (int h = 0; h <= 4; ++h) {
          float level = c.corner.y + c.edges[2].y * (h / 4.0f);
          if (std::abs(way.y) < 1e-9f) continue;
          Vec3 p = from + way * ((level - from.y) / way.y);
          Vec2 uv = glm::inverse(across) * Vec2(p.x - c.corner.x, p.z - c.corner.z);
          if (uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1) sample(p);
        }
      }
    }
    float whole = gl::largestCosine(eye, c.corner, c.edges, along);
    EXPECT_LE(bound, whole + 1e-6f) << c.what;
    if (sampled == -std::numeric_limits<float>::infinity()) {
      EXPECT_EQ(bound, sampled) << c.what;
      continue;
    }
    EXPECT_GE(bound, sampled - 1e-5f) << c.what;
    EXPECT_LE(bound, sampled + 0.01f) << c.what;
  }
  // Where the whole box would come within a glint's reach of the sun and its part on screen does
  // not, the bound must tell them apart.
  const Case& cut = cases[0];
  Vec3 along = glm::normalize(cut.along);
  float calm = gl::waterCalmCosine(gl::waterGlintReach(1, 0.25f / 255.0f), 0);
  EXPECT_GT(gl::largestCosine(cut.view.eye, cut.corner, cut.edges, along), calm);
  EXPECT_LE(gl::largestCosine(cut.view.eye, cut.corner, cut.edges, along,
                              gl::frustumOf(cut.view.viewProj(), Vec2(0))),
            calm);
}

// Near the camera the fine ripples mottle the water from pixel to pixel; the renderer must not
// take them for faded out there, even with the sun behind the camera and no glints to show.
TEST_F(RenderTest, NearWaterKeepsItsRipples) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 1.2f, -8), Vec3(0, 0, -4));
  cam.background = Color{0.6f, 0.7f, 0.9f, 1};
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(Vec3(50, 180, 0));  // behind and above the camera
  sun.addComponent<Light>();
  addMesh(e, "Water", Mesh::Shape::Plane, material({0.1f, 0.45f, 0.7f, 1}, "water"), Vec3(0),
          Vec3(4, 1, 4));
  gl::Picture pic = frame(e);
  // The mean step between neighbouring pixels across the lower third, where the water is nearest.
  double steps = 0;
  int count = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x + 1 < 320; ++x) {
      Color a = at(pic, x, y), b = at(pic, x + 1, y);
      steps += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      ++count;
    }
  }
  double mean = steps / count * 255;
  EXPECT_GT(mean, 1.0) << "the near water should be mottled by its ripples";
}

// The sky's colour along `ray`, seen at height `ndcY` on the screen (-1 to 1), as its program works
// it out.
Color skyAt(Vec3 ray, float ndcY, bool orthographic, Color top, Color bottom) {
  float h = orthographic ? ndcY * 0.5f : glm::normalize(ray).y;
  float t = std::clamp((h + 0.08f) / 0.53f, 0.0f, 1.0f);
  t = t * t * (3 - 2 * t);
  return Color{bottom.r + (top.r - bottom.r) * t, bottom.g + (top.g - bottom.g) * t,
               bottom.b + (top.b - bottom.b) * t, 1};
}

// Over a square of water whose near, side and far edges are all on screen, with a post rising out
// of it past the horizon (and in one view a wall behind): the sky must fill every pixel that
// neither the water nor the post covers, with its own gradient, and never paint over either. A
// pixel counts as open or as water only if it is so with the waves at their lowest and at their
// highest.
TEST_F(RenderTest, SkyShowsWhereverWaterAndSceneLeaveTheScreenOpen) {
  const Color top{0.95f, 0.3f, 0.1f, 1}, bottom{1, 0.95f, 0.2f, 1};  // far from the water's
  struct Case {
    const char* what;
    bool orthographic;
    Vec3 eye, lookAt;
    bool wall;  // across the far side, hiding most of the sky
  };
  const Case cases[] = {
      {"perspective, looking along", false, Vec3(0, 7, -19), Vec3(0, 0, 1), false},
      {"perspective, turned and tilted up", false, Vec3(-13, 5, -15), Vec3(2, 1.5f, 3), false},
      {"orthographic", true, Vec3(0, 12, -24), Vec3(0, 0, 0), false},
      {"perspective, a wall behind the water", false, Vec3(0, 4, -19), Vec3(0, 2, 1), true},
  };
  constexpr float kHalf = 10, kMargin = 0.4f;  // the water's half width; its edges' doubt
  for (const Case& c : cases) {
    // A magenta frame first: a pixel the next one leaves unwritten keeps it, cleared or not.
    Engine blank(EngineOptions{.contentDir = kFixtures});
    blank.input().setScreen(320, 240);
    addCamera(blank, Vec3(0), Vec3(0, 0, 1)).background = Color{1, 0, 1, 1};
    renderer->draw(blank);
    Engine e(EngineOptions{.contentDir = kFixtures});
    e.input().setScreen(320, 240);
    Camera& cam = addCamera(e, c.eye, c.lookAt);
    cam.background = Color{1, 0, 1, 1};
    cam.orthographic = c.orthographic;
    cam.orthographicSize = 12;
    e.renderSettings().skybox = material(top, "skybox");
    e.renderSettings().skybox->colorBottom = bottom;
    addMesh(e, "Water", Mesh::Shape::Plane, material({0.1f, 0.45f, 0.7f, 1}, "water"), Vec3(0),
            Vec3(2 * kHalf / 10, 1, 2 * kHalf / 10));
    // Boxes as their bounds, each grown a little for the rays through them.
    std::vector<std::pair<Vec3, Vec3>> boxes{{Vec3(1, 0, 2), Vec3(3, 8, 4)}};
    if (c.wall) boxes.emplace_back(Vec3(-40, 0, 11), Vec3(40, 9, 12));
    for (const auto& [lo, hi] : boxes) {
      addMesh(e, "Box", Mesh::Shape::Box, material({1, 0, 0, 1}, "unlit"), (lo + hi) * 0.5f,
              hi - lo);
    }
    gl::Picture pic = frame(e);
    Mat4 inv = glm::inverse(cam.projectionMatrix(320.0f / 240.0f) * cam.viewMatrix());
    int open = 0, water = 0, wrong = 0, holes = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        Vec2 ndc((x + 0.5f) / 320 * 2 - 1, (y + 0.5f) / 240 * 2 - 1);
        Vec4 a = inv * Vec4(ndc, -1, 1), b = inv * Vec4(ndc, 1, 1);
        Vec3 from = Vec3(a) / a.w, dir = Vec3(b) / b.w - from;
        // Where the ray meets the water at the waves' lowest and highest: -1 misses, 1 hits,
        // 0 too near an edge to tell.
        auto meets = [&](float level) {
          if (dir.y >= 0) return from.y > level ? -1 : 0;
          Vec3 p = from + dir * ((level - from.y) / dir.y);
          float out = std::max(std::abs(p.x), std::abs(p.z)) - kHalf;
          return out > kMargin ? -1 : out < -kMargin ? 1 : 0;
        };
        int low = meets(-gl::kWaterWaveReach), high = meets(gl::kWaterWaveReach);
        bool post = false;  // a ray through a box, open sky or not
        for (const auto& [lo, hi] : boxes) {
          float t0 = 0, t1 = 1;
          for (int i = 0; i < 3; ++i) {
            float ta = (lo[i] - 0.05f - from[i]) / dir[i], tb = (hi[i] + 0.05f - from[i]) / dir[i];
            t0 = std::max(t0, std::min(ta, tb)), t1 = std::min(t1, std::max(ta, tb));
          }
          post = post || t0 <= t1;
        }
        Color got = at(pic, x, y), s = skyAt(dir, ndc.y, c.orthographic, top, bottom);
        if (magenta(got)) ++holes;
        if (low == 1 && high == 1 && !post) {
          ++water;
          if (std::abs(got.r - s.r) + std::abs(got.g - s.g) + std::abs(got.b - s.b) < 0.02f) {
            ++wrong;  // the sky over the water
          }
        } else if (low == -1 && high == -1 && !post) {
          ++open;
          float off =
              std::max({std::abs(got.r - s.r), std::abs(got.g - s.g), std::abs(got.b - s.b)});
          if (off > 2.5f / 255) ++wrong;
        }
      }
    }
    // The post's middle, above the water, stays its own colour.
    Vec4 mid = cam.projectionMatrix(320.0f / 240.0f) * cam.viewMatrix() * Vec4(2, 5, 2, 1);
    Color p =
        at(pic, int((mid.x / mid.w * 0.5f + 0.5f) * 320), int((mid.y / mid.w * 0.5f + 0.5f) * 240));
    EXPECT_GT(p.r, 0.95f) << c.what;
    EXPECT_LT(p.g + p.b, 0.05f) << c.what;
    EXPECT_GT(open, 320 * 240 / (c.wall ? 40 : 10)) << c.what << ": the view should show open sky";
    EXPECT_GT(water, 320 * 240 / 10) << c.what << ": the view should show water";
    EXPECT_EQ(holes, 0) << c.what;
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

// Where the water covers every pixel whatever its waves do, the sky is not drawn at all; where it
// leaves a little open, it is.
TEST_F(RenderTest, SkyIsNotDrawnWhereWaterCoversTheScreen) {
  struct Case {
    const char* what;
    Vec3 eye, lookAt;
    bool skyShows;
  };
  const Case cases[] = {
      {"looking down into the sea", Vec3(0, 20, 0), Vec3(0, 0, 0.01f), false},
      {"looking down at its far edge", Vec3(0, 20, 150), Vec3(0, 0, 160), true},
      {"looking along it", Vec3(0, 3, -10), Vec3(0, 2, 10), true},
  };
  for (const Case& c : cases) {
    int calls[2];
    for (int sky = 0; sky < 2; ++sky) {
      Engine e(EngineOptions{.contentDir = kFixtures});
      e.input().setScreen(320, 240);
      addCamera(e, c.eye, c.lookAt);
      if (sky) e.renderSettings().skybox = material({0.3f, 0.5f, 0.9f, 1}, "skybox");
      addMesh(e, "Water", Mesh::Shape::Plane, material({0.1f, 0.45f, 0.7f, 1}, "water"), Vec3(0),
              Vec3(32, 1, 32));
      frame(e);
      calls[sky] = renderer->drawCalls();
    }
    EXPECT_EQ(calls[1] - calls[0], c.skyShows ? 1 : 0) << c.what;
  }
}

// The sky copied from the picture kept of it looks as the sky shaded afresh, frame after frame,
// as the camera turns, tilts, widens its lens, the sky changes colour and the screen its size.
TEST_F(RenderTest, CopiedSkyLooksAsShadedEveryFrame) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 6, 0), Vec3(0, 2, 30));  // over the square water's middle
  auto sky = material({1, 1, 1, 1}, "skybox");  // about the steepest gradient there is
  sky->colorBottom = Color{0.05f, 0, 0.3f, 1};  // not what an unwritten picture holds
  e.renderSettings().skybox = sky;
  addMesh(e, "Water", Mesh::Shape::Plane, material({0.1f, 0.45f, 0.7f, 1}, "water"), Vec3(0),
          Vec3(8, 1, 8));
  auto look = [&](Vec3 eye, Vec3 at) {
    cam.transform().setPosition(eye);
    cam.transform().lookAt(at);
  };
  // Whether the kept picture must be drawn again for the step: a turn about the vertical, or a
  // tilt or lens change under its step, must not; a new tilt, lens, colour or size must.
  enum class Redraw { yes, no, either };
  struct Step {
    const char* what;
    std::function<void()> change;
    Redraw redraw;
  };
  const Step steps[] = {
      {"first view", [] {}, Redraw::yes},
      {"the same view again", [] {}, Redraw::no},
      {"turned a quarter about the vertical", [&] { look(Vec3(0, 6, 0), Vec3(30, 2, 0)); },
       Redraw::no},
      {"moved along", [&] { look(Vec3(10, 6, -5), Vec3(-6, 2, 21)); }, Redraw::either},
      {"tilted up", [&] { look(Vec3(10, 6, -5), Vec3(-6, 9, 21)); }, Redraw::yes},
      {"tilted by most of the picture's step",
       [&] { look(Vec3(10, 6, -5), Vec3(-6, 9.0025f, 21)); }, Redraw::no},
      {"raised, the same tilt: more sky open", [&] { look(Vec3(10, 16, -5), Vec3(-6, 19, 21)); },
       Redraw::yes},
      {"lowered again", [&] { look(Vec3(10, 6, -5), Vec3(-6, 9, 21)); }, Redraw::no},
      {"rolled",
       [&] { cam.transform().setEulerAngles(cam.transform().eulerAngles() + Vec3(0, 0, 12)); },
       Redraw::yes},
      {"sky colours changed",
       [&] {
         sky->color = Color{0.2f, 0.6f, 1, 1};
       },
       Redraw::yes},
      {"lens widened", [&] { cam.fieldOfView += 15; }, Redraw::yes},
      {"lens widened by a hair", [&] { cam.fieldOfView += 0.002f; }, Redraw::no},
      {"screen resized", [&] { e.input().setScreen(256, 200); }, Redraw::yes},
  };
  for (const Step& step : steps) {
    step.change();
    renderer->copySky(true);
    int before = renderer->skyPicturesDrawn();
    gl::Picture copied = drawn(e);
    int redrawn = renderer->skyPicturesDrawn() - before;
    if (step.redraw != Redraw::either) {
      EXPECT_EQ(redrawn, step.redraw == Redraw::yes ? 1 : 0) << step.what;
    }
    renderer->copySky(false);
    gl::Picture shaded = drawn(e);
    gl::PictureDiff d = gl::comparePictures(copied, shaded, 1);
    ASSERT_TRUE(d.sameSize) << step.what;
    EXPECT_EQ(d.shareOff, 0) << step.what << ": the copied sky is off by more than a level";
  }
}

// The plane's index list: its fine cells, then each group of two by two as one coarse cell. A fine
// group whose odd grid lines slide onto the even ones (as the water's vertex program does far
// away) must become exactly its coarse cell, so fine and coarse groups meet without cracks.
TEST(WaterGrid, FineGroupsSlidOntoTheEvenLinesAreTheirCoarseCells) {
  constexpr int n = 8, groups = n / 2;
  gl::MeshData plane = gl::makePlane(n);
  ASSERT_EQ(plane.vertices.size(), static_cast<size_t>((n + 1) * (n + 1)));
  ASSERT_EQ(plane.indices.size(), static_cast<size_t>(n * n * 6 + groups * groups * 6));
  auto slid = [&](uint32_t v) {
    int i = static_cast<int>(v) / (n + 1), j = static_cast<int>(v) % (n + 1);
    return static_cast<uint32_t>((i - i % 2) * (n + 1) + (j - j % 2));
  };
  // Triangles as their corners in turn, starting from the smallest index: winding counts.
  auto triangles = [&](size_t first, size_t count, bool slide) {
    std::vector<std::array<uint32_t, 3>> out;
    for (size_t t = first; t < first + count; t += 3) {
      std::array<uint32_t, 3> c{plane.indices[t], plane.indices[t + 1], plane.indices[t + 2]};
      if (slide) c = {slid(c[0]), slid(c[1]), slid(c[2])};
      if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
      std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
      out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  float area = 0;
  for (size_t t = 0; t < static_cast<size_t>(n * n * 6); t += 3) {
    Vec3 a = plane.vertices[plane.indices[t]].position,
         b = plane.vertices[plane.indices[t + 1]].position,
         c = plane.vertices[plane.indices[t + 2]].position;
    Vec3 face = glm::cross(b - a, c - a);
    EXPECT_GT(face.y, 0) << "triangle " << t / 3 << " should wind as every other, facing up";
    area += 0.5f * glm::length(face);
  }
  EXPECT_NEAR(area, 100, 1e-3) << "the fine cells should cover the 10 x 10 plane once";
  for (int g = 0; g < groups * groups; ++g) {
    auto fine = triangles(static_cast<size_t>(g * 24), 24, true);
    auto coarse = triangles(static_cast<size_t>(n * n * 6 + g * 6), 6, false);
    EXPECT_EQ(coarse.size(), 2u) << "group " << g;
    EXPECT_EQ(fine, coarse) << "group " << g;
  }
}

// Where a picture's level is fully transparent (as a whole and row by row, column by column), of
// one colour, or holds lines of text: drawn around or without the texture from these, a wrong box
// loses or changes pixels.
TEST(PictureShape, FindsTheVisibleBoxTheUniformMiddleAndTheLines) {
  using Box = gl::TexelBox;
  using Rgba = std::array<uint8_t, 4>;
  auto texel = [](char c) -> Rgba {
    switch (c) {
      case 'w':
        return {255, 255, 255, 255};
      case 'r':
        return {200, 30, 30, 128};
      case 'g':
        return {90, 90, 90, 255};
      default:
        return {255, 255, 255, 0};
    }
  };
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // '.' transparent, 'w' white, 'r' see-through red, 'g' grey
    Box visible, uniform;
    Rgba colour;
    std::vector<Box> lines;
    std::vector<std::array<int, 2>> rowSpans, columnSpans;  // checked where given
  };
  const Case cases[] = {
      {"rounded corners: the tall middle is larger than the wide one",
       {".wwww.", "wwwwww", "wwwwww", ".wwww."},
       {0, 0, 6, 4},
       {1, 0, 5, 4},
       texel('w'),
       {{0, 0, 6, 4}},
       {{1, 5}, {0, 6}, {0, 6}, {1, 5}},
       {{1, 3}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {1, 3}}},
      {"a transparent margin around a shaded rim",
       {"......", ".grrg.", ".grrg.", "......"},
       {1, 1, 5, 3},
       {2, 1, 4, 3},
       texel('r'),
       {{1, 1, 5, 3}}},
      {"a see-through gap between two bars: the hole inside the visible box, not the margin",
       {"..w.w..", "..w.w..", "..w.w.."},
       {2, 0, 5, 3},
       {3, 0, 4, 3},
       texel('.'),
       {{2, 0, 5, 3}}},
      {"nothing visible", {"...", "..."}, {}, {}, texel('.'), {}},
      {"two lines of text, each as wide as it reaches",
       {"ww....", "......", ".wwww."},
       {0, 0, 5, 3},
       {2, 0, 5, 2},
       texel('.'),
       {{0, 0, 2, 1}, {1, 2, 5, 3}},
       {{0, 2}, {0, 0}, {1, 5}},  // an empty row spans nothing
       {{0, 1}, {0, 3}, {2, 3}, {2, 3}, {2, 3}, {0, 0}}},
  };
  for (const Case& c : cases) {
    int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
    // Two spare texels a row: rows are read by their stride, not their width.
    std::vector<uint8_t> rgba;
    for (const std::string& row : c.rows) {
      for (char t : row + "gg") {
        Rgba v = texel(t);
        rgba.insert(rgba.end(), v.begin(), v.end());
      }
    }
    gl::LevelShape s = gl::shapeOf(rgba.data(), w, h, w + 2);
    EXPECT_EQ(s.visible, c.visible) << c.what;
    EXPECT_EQ(s.uniform, c.uniform) << c.what;
    if (!c.uniform.empty()) EXPECT_EQ(s.colour, c.colour) << c.what;
    EXPECT_EQ(s.lines, c.lines) << c.what;
    if (!c.rowSpans.empty()) EXPECT_EQ(s.rows, c.rowSpans) << c.what;
    if (!c.columnSpans.empty()) EXPECT_EQ(s.columns, c.columnSpans) << c.what;
  }
}

// Water groups are drawn without glints where the view ray mirrored in flat water stays outside
// the cone waterCalmCosine gives. Inside it, no normal the waves and ripples can make may send a
// glint over the budget; outside it, glints must be possible, or the cone says nothing.
TEST(WaterGlints, NoneReachTheBudgetInsideTheCalmCone) {
  // The waves' own normals lean no further than the bound without ripples, nor with the fine
  // ripples on top (made as the water's programs make them) further than the bound with them.
  float steepest = 0, rippled = 0;
  for (float x = -20; x <= 20; x += 0.37f) {
    for (float z = -20; z <= 20; z += 0.41f) {
      Vec2 slope(0);
      for (const gl::WaterWave& w : gl::kWaterWaves) {
        Vec2 d = glm::normalize(Vec2(w.dx, w.dz));
        slope += w.amplitude * w.number * std::cos(w.number * glm::dot(d, Vec2(x, z))) * d;
      }
      steepest = std::max(steepest, std::atan(glm::length(slope)));
      float a = x * 7.3f, b = z * 6.1f, c = 6.85f * std::cos((x + z) * 13.7f);
      float sum = std::sin(a + b), diff = std::sin(b - a);
      Vec3 n = glm::normalize(Vec3(-slope.x, 1, -slope.y)) -
               0.015f * Vec3(3.65f * (sum + diff) + c, 0, 3.05f * (sum - diff) + c);
      rippled = std::max(rippled, std::acos(glm::normalize(n).y));
    }
  }
  EXPECT_LE(steepest, gl::waterNormalLean(0));
  EXPECT_GT(steepest, gl::waterNormalLean(0) * 0.95f) << "the bound should be near the waves";
  EXPECT_LE(rippled, gl::waterNormalLean(0.015f));
  EXPECT_GT(rippled, gl::waterNormalLean(0.015f) * 0.8f) << "the bound should be near the ripples";
  struct Case {
    const char* what;
    Vec3 toLight;
    float light, ripples;
  };
  const Case cases[] = {{"high sun, full ripples", {0.3f, 0.8f, -0.5f}, 1.0f, 0.015f},
                        {"low sun, no ripples", {0, 0.2f, 1}, 1.0f, 0.0f},
                        {"bright low sun, some ripples", {0.6f, 0.35f, 0.7f}, 2.5f, 0.006f}};
  const float budget = 0.25f / 255.0f;
  for (const Case& c : cases) {
    Vec3 l = glm::normalize(c.toLight);
    float limit = gl::waterCalmCosine(gl::waterGlintReach(c.light, budget), c.ripples);
    float lean = gl::waterNormalLean(c.ripples);
    int calm = 0, glinting = 0;
    for (float a = 0; a < 6.283f; a += 0.08f) {
      for (float up = -0.99f; up <= 0.99f; up += 0.03f) {
        Vec3 toCamera(std::cos(a) * std::sqrt(1 - up * up), up,
                      std::sin(a) * std::sqrt(1 - up * up));
        bool inCone = glm::dot(Vec3(-toCamera.x, toCamera.y, -toCamera.z), l) <= limit;
        float most = 0;
        for (float tilt : {0.0f, lean * 0.5f, lean}) {
          for (float b = 0; b < 6.283f; b += 0.15f) {
            Vec3 n(std::sin(tilt) * std::cos(b), std::cos(tilt), std::sin(tilt) * std::sin(b));
            float g = std::max(glm::dot(glm::reflect(-toCamera, n), l), 0.0f);
            most = std::max(most, (4 * std::pow(g, 600.0f) + std::pow(g, 40.0f) / 4) * c.light);
          }
        }
        if (inCone) {
          ++calm;
          EXPECT_LE(most, budget) << c.what;
        } else if (most > budget) {
          ++glinting;
        }
      }
    }
    EXPECT_GT(calm, 0) << c.what;
    EXPECT_GT(glinting, 0) << c.what;
  }
}

// Mipmap levels are made on the CPU; a wrong mean or a dropped edge shows as a smeared or
// darkened picture when it is drawn small.
TEST(PictureMipmap, HalvesByTheMeanOfEachTwoByTwo) {
  auto picture = [](int w, int h, std::vector<uint8_t> grey) {
    gl::Picture p;
    p.width = w, p.height = h;
    for (uint8_t v : grey) p.rgba.insert(p.rgba.end(), {v, v, v, static_cast<uint8_t>(255 - v)});
    return p;
  };
  struct Case {
    const char* what;
    gl::Picture in;
    int width, height;
    std::vector<uint8_t> grey;
  };
  const Case cases[] = {
      {"2x2 to one mean, rounded", picture(2, 2, {1, 2, 2, 2}), 1, 1, {2}},
      {"4x2 block by block", picture(4, 2, {0, 0, 200, 200, 0, 0, 200, 200}), 2, 1, {0, 200}},
      {"odd width: the last column is not in the smaller level",
       picture(3, 2, {0, 0, 90, 0, 0, 90}),
       1,
       1,
       {0}},
      {"one row halves across only", picture(4, 1, {10, 30, 50, 70}), 2, 1, {20, 60}},
      {"one pixel stays", picture(1, 1, {77}), 1, 1, {77}},
  };
  for (const Case& c : cases) {
    gl::Picture out = gl::halved(c.in);
    ASSERT_EQ(out.width, c.width) << c.what;
    ASSERT_EQ(out.height, c.height) << c.what;
    ASSERT_EQ(out.rgba.size(), c.grey.size() * 4) << c.what;
    for (size_t i = 0; i < c.grey.size(); ++i) {
      EXPECT_EQ(out.rgba[i * 4], c.grey[i]) << c.what << " pixel " << i;
      EXPECT_EQ(out.rgba[i * 4 + 3], 255 - c.grey[i]) << c.what << " alpha of pixel " << i;
    }
  }
}

// Interface pictures are sampled at one level per rectangle; it must be the level the sampler
// itself would pick, or a picture drawn small turns blurred or shimmers.
TEST(InterfaceMipmap, PicksTheLevelTheSamplerWould) {
  struct Case {
    const char* what;
    int width, height, levels;  // of the picture
    float drawnW, drawnH;
    int level;
  };
  const Case cases[] = {
      {"at its own size", 64, 64, 7, 64, 64, 0},
      {"magnified", 64, 64, 7, 200, 150, 0},
      {"a little smaller: still the full size", 64, 64, 7, 46, 46, 0},
      {"past half a level smaller: the next", 64, 64, 7, 45, 45, 1},
      {"half", 64, 64, 7, 32, 32, 1},
      {"a quarter", 64, 64, 7, 16, 16, 2},
      {"squeezed one way: the larger scale counts", 64, 64, 7, 64, 16, 2},
      {"smaller than its smallest level", 64, 64, 7, 0.2f, 0.2f, 6},
      {"without mipmaps", 64, 64, 1, 8, 8, 0},
  };
  for (const Case& c : cases) {
    gl::Texture t;
    t.width = c.width, t.height = c.height, t.levels = c.levels;
    EXPECT_EQ(gl::UiPainter::levelFor(t, Rect{10, 20, c.drawnW, c.drawnH}), c.level) << c.what;
  }
}

// Each kind of water group is drawn by its own program, without the glints where none can show;
// seen from views where groups reach off screen, towards the sun's mirror beside or below the
// screen and with glints crossing its edges, the picture must be the one drawn by the whole
// program, and the groups kept with glints those that can show them.
TEST_F(RenderTest, WaterGroupsDrawnByKindMatchTheWholeProgram) {
  Engine e(EngineOptions{.contentDir = kFixtures});
  e.input().setScreen(320, 240);
  Camera& cam = addCamera(e, Vec3(0, 5.5f, -11.5f), Vec3(0, 1, 5));
  cam.background = Color{0.6f, 0.7f, 0.9f, 1};
  GameObject& sun = e.createObject("Sun");
  sun.addComponent<Light>();
  // Groups of ten by twelve units, one starting just ahead of the camera's feet.
  addMesh(e, "Water", Mesh::Shape::Plane, material({0.1f, 0.45f, 0.7f, 1}, "water"),
          Vec3(0, 0, 2.44f), Vec3(16, 1, 19.296f));
  e.stepFrames(10, kFrame);
  struct View {
    const char* what;
    Vec3 eye, at, sun;
    bool glints;  // whether any group may show them
  };
  const View views[] = {
      {"the sun's mirror below and beside the screen",
       {0, 5.5f, -11.5f},
       {0, 1, 5},
       {50, -30, 0},
       false},
      {"the same, looking at the sun's mirror",
       {0, 5.5f, -11.5f},
       {2.3f, 0, -15.5f},
       {50, -30, 0},
       true},
      {"glints across the bottom edge", {0, 2, -11.5f}, {-3, 0, -2}, {25, 150, 0}, true},
      {"glints towards the horizon", {0, 5.5f, -11.5f}, {0, 0, 0}, {20, 200, 0}, true},
  };
  for (const View& v : views) {
    cam.transform().setPosition(v.eye);
    cam.transform().lookAt(v.at);
    sun.transform().setEulerAngles(v.sun);
    renderer->drawWaterByTheWholeProgram(false);
    gl::Picture byKind = drawn(e);
    EXPECT_EQ(renderer->glintingWaterGroups() > 0, v.glints) << v.what;
    renderer->drawWaterByTheWholeProgram(true);
    gl::Picture whole = drawn(e);
    // Glints left out are below a quarter of a level: at most a level off where they round up.
    EXPECT_EQ(gl::comparePictures(byKind, whole, 1).shareOff, 0) << v.what;
    EXPECT_LT(gl::comparePictures(byKind, whole, 0).shareOff, 0.001) << v.what;
    int bright = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        Color c = at(whole, x, y);
        bright += c.r + c.g + c.b > 2.9f ? 1 : 0;
      }
    }
    if (v.glints) EXPECT_GT(bright, 0) << v.what << ": the sun's glints should show";
  }
  renderer->drawWaterByTheWholeProgram(false);
}

}  // namespace
}  // namespace engine
