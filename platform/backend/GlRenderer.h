#pragma once

#include "platform/render/RenderBackend.h"

#include <filesystem>
#include <memory>

namespace engine {

// Draws the world and its user interface with OpenGL 3.3 core: lit, unlit and water meshes, the sky
// box, fog, particles, and every canvas on top. Construct, draw and destroy with the same GL 3.3
// core context current, on the thread that owns it.
class GlRenderer : public RenderBackend {
 public:
  // Pictures named by materials and sprites are read from `contentDir`. Compiles every program;
  // a program that fails is logged and what needs it is skipped.
  explicit GlRenderer(std::filesystem::path contentDir);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws the whole world into the current framebuffer at engine.input().screenWidth/Height.
  void draw(Engine& engine) override;
  bool canScreenshot(std::string&) const override { return true; }
  // Reads back the current framebuffer as the last draw() left it (call before swapping buffers)
  // and writes it as a PNG. False, logged, when nothing was drawn yet or the file cannot be
  // written.
  bool screenshot(const std::filesystem::path& png) override;
  // Draw calls issued by the last draw().
  int drawCalls() const;
  // Water over scenery that reaches under it is drawn only around that scenery; this draws it
  // over the whole screen instead: slower, the same picture, what the other is checked against.
  void drawWaterOverSceneryEverywhere(bool everywhere);
  // Off: spheres and cylinders drawn one by one, the plain way their instanced draws are held
  // to. For tests.
  static void setInstancing(bool on) { s_instancing = on; }
  // Water is drawn in groups of cells, each by the program its kind needs (without the sun's
  // glints where they cannot show); this draws every group by the whole program instead: slower,
  // the same picture, what the other is checked against.
  void drawWaterByTheWholeProgram(bool whole);
  // Groups of water cells the last draw() kept the glints for: those that may reach the screen
  // and may show a glint there.
  int glintingWaterGroups() const;
  // The sky of a perspective camera is copied from a picture kept while the camera's tilt holds;
  // off, it is shaded every frame: what the copy is checked against.
  void copySky(bool copy);
  // Times the kept picture of the sky has been drawn (afresh or grown to more rows).
  int skyPicturesDrawn() const;

 private:
  static inline bool s_instancing = true;
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace engine
