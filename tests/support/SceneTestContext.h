#pragma once

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tiderun::test {

// One engine with an in-memory store and null backends, a scene loaded from JSON, fixed frame
// steps:
//
//   SceneTestContext ctx;
//   ASSERT_TRUE(ctx.loadText(R"({"name": "t", "objects": [{"name": "Ball"}]})"));
//   ctx.step(10);
//   EXPECT_EQ(ctx.object("Ball")->name, "Ball");
class SceneTestContext {
 public:
  static constexpr float kFrame = 1.0f / 50.0f;

  // contentDir: where prefabs and assets are found; default the repository's content/.
  explicit SceneTestContext(std::filesystem::path contentDir = contentDirectory(),
                            engine::EngineOptions options = {});

  static std::filesystem::path sourceDirectory();   // the repository
  static std::filesystem::path contentDirectory();  // <repository>/content
  static std::filesystem::path fixtureDirectory();  // <repository>/tests/fixtures

  engine::Engine& engine() { return *m_engine; }

  // Loads a scene; on failure records a test failure with the loader's message and returns false.
  bool loadText(std::string_view json, std::string_view label = "test.json");
  bool loadFile(const std::filesystem::path& file);  // relative to the content folder, or absolute

  // The loader's message for a scene that must not load ("" and a test failure if it loaded).
  std::string loadError(std::string_view json, std::string_view label = "test.json");

  void step(int frames = 1, float seconds = kFrame) { m_engine->stepFrames(frames, seconds); }

  // Object at "Root/Child/Leaf", active or not; nullptr when there is none.
  engine::GameObject* object(std::string_view path) const;
  // The first T on the object at path, or nullptr.
  template <class T>
  T* component(std::string_view path) const {
    engine::GameObject* g = object(path);
    return g ? g->getComponent<T>() : nullptr;
  }

 private:
  std::unique_ptr<engine::Engine> m_engine;
};

}  // namespace tiderun::test
