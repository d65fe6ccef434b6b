#pragma once

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tiderun::test {

// One engine with an in-memory store and null backends, a scene loaded from JSON or built in code,
// fixed frame steps. Every context starts from the same process-wide records, so no test sees what
// an earlier one left behind. The test main keeps the log quiet; LogCapture still sees every line.
//
//   SceneTestContext ctx;
//   ASSERT_TRUE(ctx.loadText(R"({"name": "t", "objects": [{"name": "Ball"}]})"));
//   ctx.step(10);
//   EXPECT_EQ(ctx.object("Ball")->name, "Ball");
class SceneTestContext {
 public:
  // One test frame is one physics step.
  static constexpr float kFrame = engine::Time::kFixedDeltaTime;

  // contentDir: where prefabs and assets are found; default the repository's content/.
  explicit SceneTestContext(std::filesystem::path contentDir = contentDirectory(),
                            engine::EngineOptions options = {});
  ~SceneTestContext();
  SceneTestContext(const SceneTestContext&) = delete;
  SceneTestContext& operator=(const SceneTestContext&) = delete;

  static std::filesystem::path sourceDirectory();   // the repository
  static std::filesystem::path contentDirectory();  // <repository>/content
  static std::filesystem::path fixtureDirectory();  // <repository>/tests/fixtures

  // Every process-wide record (engine::ProcessRecords: game flags, chosen skins, service slots,
  // settings, the random sequence) as at process start, and the test side's recorders
  // (tests/support/Recorders.h) empty. Every context calls it when it starts and once its engine
  // is gone.
  static void resetProcessRecords();

  engine::Engine& engine() { return *m_engine; }
  const engine::Engine& engine() const { return *m_engine; }
  engine::Input& input() { return m_engine->input(); }
  engine::KeyValueStore& store() { return m_engine->store(); }
  engine::Device& device() { return m_engine->device(); }
  engine::Time& time() { return m_engine->time(); }

  // Loads a scene; on failure records a test failure with the loader's message and returns false.
  bool loadText(std::string_view json, std::string_view label = "test.json");
  bool loadFile(const std::filesystem::path& file);  // relative to the content folder, or absolute

  // The loader's message for a scene that must not load ("" and a test failure if it loaded).
  std::string loadError(std::string_view json, std::string_view label = "test.json");

  // A new active object at the root or under `parent`.
  engine::GameObject& add(const std::string& name, engine::Transform* parent = nullptr) {
    return m_engine->createObject(name, parent);
  }
  // A new active object carrying a T; returns the T.
  template <class T>
  T& add(const std::string& name, engine::Transform* parent = nullptr) {
    return add(name, parent).addComponent<T>();
  }
  // A new inactive object, as most panels start.
  engine::GameObject& hidden(const std::string& name, engine::Transform* parent = nullptr) {
    engine::GameObject& g = add(name, parent);
    g.setActive(false);
    return g;
  }

  void step(int frames = 1, float seconds = kFrame) { m_engine->stepFrames(frames, seconds); }
  // Whole frames covering `seconds`.
  void stepSeconds(float seconds, float frame = kFrame) { m_engine->stepSeconds(seconds, frame); }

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
