#pragma once

#include "platform/core/WallClock.h"
#include "platform/core/World.h"
#include "platform/render/RenderSettings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioSystem;
class Device;
class GamesService;
class Input;
class KeyValueStore;
class PhysicsWorld;
class RenderBackend;
class UiSystem;
struct SceneLoadResult;
struct StagedScene;

// A background scene load. Progress runs from 0 to 0.9 while loading; done once the scene is
// active.
class AsyncLoad {
 public:
  float progress() const { return m_progress; }
  bool isDone() const { return m_done; }
  bool failed() const { return !m_error.empty(); }
  const std::string& error() const { return m_error; }

 private:
  friend class Engine;
  int m_sceneIndex = -1;
  float m_progress = 0;
  bool m_done = false;
  std::string m_error;
  std::unique_ptr<StagedScene> m_staged;
};

struct EngineOptions {
  std::filesystem::path
      contentDir;  // scenes, prefabs, pictures; default: the source tree's content/
  std::filesystem::path storeFile;     // empty: an in-memory store
  std::vector<std::string> buildList;  // scene files by index, relative to contentDir
  int asyncLoadFrames = 10;            // frames a background load takes to reach 0.9
};

// The world with its subsystems wired in: the frame loop, the scenes, physics, input, user
// interface, sound, store, device and games service. One per process in the game; tests make one
// per test. Game thread only.
class Engine : public World {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that is running (the last one created and not yet destroyed).
  static Engine& current() { return static_cast<Engine&>(World::current()); }
  static bool hasCurrent() { return World::hasCurrent(); }

  // ---- frame loop ----
  // One frame of `realSeconds` of wall time: input, physics steps due, frame steps, routines and
  // deferred calls, after-frame steps, drawing, end-of-frame waits, destruction, scene changes.
  void step(float realSeconds);
  void stepFrames(int frames, float realSeconds = 1.0f / 60.0f);
  void stepSeconds(float seconds,
                   float realSeconds = 1.0f / 60.0f);  // whole frames covering seconds

  // ---- scenes ----
  const std::vector<std::string>& buildList() const { return m_options.buildList; }
  void setBuildList(std::vector<std::string> files) { m_options.buildList = std::move(files); }
  int activeSceneIndex() const { return m_sceneIndex; }
  const std::string& activeSceneName() const { return m_sceneName; }
  const std::filesystem::path& contentDir() const { return m_options.contentDir; }
  // Replaces the scene at the end of this frame. A bad file is logged and the scene stays.
  void loadScene(int index);
  std::shared_ptr<AsyncLoad> loadSceneAsync(int index);
  // Replaces the scene now (start-up, tools, tests). On failure returns false, fills error and
  // keeps the current scene untouched.
  bool loadSceneFile(const std::filesystem::path& file, std::string* error = nullptr,
                     int index = -1);
  bool loadSceneText(std::string_view text, std::string_view label, std::string* error = nullptr);
  void setAsyncLoadFrames(int frames) { m_options.asyncLoadFrames = frames < 1 ? 1 : frames; }
  RenderSettings& renderSettings() { return m_renderSettings; }

  // ---- subsystems ----
  PhysicsWorld& physics() { return *m_physics; }
  Input& input() { return *m_input; }
  UiSystem& ui() { return *m_ui; }
  AudioSystem& audio() { return *m_audio; }
  KeyValueStore& store() { return *m_store; }
  Device& device() { return *m_device; }
  // Wall time, for waits between network attempts (routines wait on it with until()).
  WallClock& wallClock() { return m_wallClock; }
  // The platform's games service, installed by the application; until then (or after
  // setGames(nullptr)) one that is not there: sign-in and score reports fail.
  GamesService& games() { return *m_games; }
  void setGames(std::unique_ptr<GamesService> games);
  void setStore(std::unique_ptr<KeyValueStore> store);
  // Drawing backend, called once a frame after the after-frame steps; nullptr draws nothing.
  void setRenderBackend(RenderBackend* backend) { m_render = backend; }
  RenderBackend* renderBackend() const { return m_render; }

 private:
  void commitScene(std::unique_ptr<StagedScene> staged, int index);
  bool commitLoaded(SceneLoadResult result, std::string* error, int index);
  void processSceneRequests();

  EngineOptions m_options;
  int m_sceneIndex = -1;
  std::string m_sceneName;
  int m_pendingSceneIndex = -1;
  std::vector<std::shared_ptr<AsyncLoad>> m_asyncLoads;
  RenderSettings m_renderSettings;

  std::unique_ptr<PhysicsWorld> m_physics;
  std::unique_ptr<Input> m_input;
  std::unique_ptr<UiSystem> m_ui;
  std::unique_ptr<AudioSystem> m_audio;
  std::unique_ptr<KeyValueStore> m_store;
  std::unique_ptr<Device> m_device;
  std::unique_ptr<GamesService> m_games;
  RenderBackend* m_render = nullptr;
  WallClock m_wallClock;
};

inline Engine& Component::engine() const { return static_cast<Engine&>(world()); }

}  // namespace engine
