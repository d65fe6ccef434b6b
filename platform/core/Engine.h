#pragma once

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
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

// The world: scene objects, their components, the clocks, the frame loop and the subsystems.
// One per process in the game; tests make one per test. Game thread only.
class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that is running (the last one created and not yet destroyed).
  static Engine& current();
  static bool hasCurrent();

  // ---- frame loop ----
  // One frame of `realSeconds` of wall time: input, physics steps due, frame steps, routines and
  // deferred calls, after-frame steps, drawing, end-of-frame waits, destruction, scene changes.
  void step(float realSeconds);
  void stepFrames(int frames, float realSeconds = 1.0f / 60.0f);
  void stepSeconds(float seconds,
                   float realSeconds = 1.0f / 60.0f);  // whole frames covering seconds

  Time& time() { return m_time; }
  const Time& time() const { return m_time; }

  // ---- objects ----
  GameObject& createObject(std::string name = "GameObject", Transform* parent = nullptr);
  // Deep copy of an object (a scene object or a template) with its components; references inside
  // the copied tree point into the copy. The copy is a root unless a parent is given.
  GameObject& instantiate(const GameObject& original, Transform* parent = nullptr);
  GameObject& instantiate(const GameObject& original, Vec3 position, Quat rotation,
                          Transform* parent = nullptr);
  // Destruction takes effect at the end of the frame; handles read as empty from then on.
  void destroy(GameObject& object);
  void destroy(Component& component);
  void dontDestroyOnLoad(GameObject& object);

  // Active objects only, as a player would see them.
  // "Root/Child/Leaf" as ObjectPath reads it; a lone "Name" is the first object so called, at any
  // depth.
  GameObject* find(std::string_view nameOrPath) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  template <class T>
  T* findObjectOfType(bool includeInactive = false) const {
    for (auto& o : m_objects) {
      if (o->m_destroyPending || (!includeInactive && !o->activeInHierarchy())) continue;
      if (T* c = o->getComponent<T>()) {
        if (includeInactive || c->enabled()) return c;
      }
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& o : m_objects) {
      if (o->m_destroyPending || (!includeInactive && !o->activeInHierarchy())) continue;
      for (T* c : o->getComponents<T>()) {
        if (includeInactive || c->enabled()) out.push_back(c);
      }
    }
    return out;
  }
  // Every live object, parents before children, in creation order.
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return m_objects; }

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
  // The platform's games service; a LocalGamesService unless replaced (tests, other platforms).
  GamesService& games() { return *m_games; }
  void setGames(std::unique_ptr<GamesService> games);
  void setStore(std::unique_ptr<KeyValueStore> store);
  // Drawing backend, called once a frame after the after-frame steps; nullptr draws nothing.
  void setRenderBackend(RenderBackend* backend) { m_render = backend; }
  RenderBackend* renderBackend() const { return m_render; }

  // Routines and deferred calls owned by a component (used by Component).
  uint64_t startRoutine(Component& owner, Routine routine, std::string_view name);
  void stopRoutine(Component& owner, uint64_t id);
  void stopRoutines(Component& owner, std::string_view name);
  void stopAllRoutines(Component& owner);
  void invoke(Component& owner, std::string_view operation, float delay);
  void cancelInvoke(Component& owner, std::string_view operation);
  bool isInvoking(const Component& owner, std::string_view operation) const;

  // Lifecycle plumbing used by GameObject and Component.
  void componentAttached(Component& component);
  void activeChanged(GameObject& object);
  void enabledChanged(Component& component);

 private:
  struct RoutineEntry;
  struct InvokeEntry;

  GameObject& instantiateTree(const GameObject& original, Transform* parent,
                              const std::pair<Vec3, Quat>* pose);
  void adoptObjects(std::vector<std::unique_ptr<GameObject>>& objects);
  void refreshLifecycle(GameObject& object);
  void refreshComponent(Component& c);
  void runPendingStarts();
  template <class Call>
  void runPhase(uint32_t hook, Call call);
  void runRoutines(bool endOfFrame);
  void runInvokes();
  void processDestroys();
  void destroyNow(GameObject& object);
  void destroyComponentNow(Component& component);
  void commitScene(std::unique_ptr<StagedScene> staged, int index);
  bool commitLoaded(SceneLoadResult result, std::string* error, int index);
  void listHooks(Component& c);
  void unloadScene();
  void processSceneRequests();
  void killRoutinesOf(const Component& owner);
  void stopRoutinesOfHierarchy(GameObject& object);

  EngineOptions m_options;
  Time m_time;
  std::vector<std::unique_ptr<GameObject>> m_objects;
  std::vector<std::unique_ptr<GameObject>> m_templates;
  std::vector<Component*> m_hookLists[6];
  std::vector<Component*> m_pendingStart;
  std::vector<Ref<GameObject>> m_destroyObjects;  // handles: an entry may die with an ancestor
  std::vector<Component*> m_destroyComponents;
  std::vector<std::unique_ptr<RoutineEntry>> m_routines;
  std::vector<InvokeEntry> m_invokes;
  uint64_t m_nextRoutineId = 1;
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
  Engine* m_previous = nullptr;
};

}  // namespace engine
