#pragma once

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The scene objects, their components' lifecycle, the clocks, timed routines and deferred calls:
// everything of a running game that needs no subsystem. The Engine (platform/engine/) is the one
// World there is; it adds the subsystems, the scenes and the frame loop. Game thread only.
class World {
 public:
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world that is running (the last one created and not yet destroyed).
  static World& current();
  static bool hasCurrent();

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
  // Changes, to a number no world has had before, whenever objects may have come or gone, been
  // shown or hidden or moved to another parent, or gained, lost, enabled or disabled a component:
  // what a walk over the objects found stays right while it holds.
  uint64_t structureVersion() const { return m_structureVersion; }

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
  void structureChanged();

 protected:
  World();
  ~World();

  // ---- for the frame loop ----
  void runPendingStarts();
  void runFixedUpdates();
  void runUpdates();
  void runLateUpdates();
  // Due routines: the frame's waits, or with `endOfFrame` those waiting for the frame's end.
  void runRoutines(bool endOfFrame);
  void runInvokes();
  void processDestroys();

  // ---- for scene changes ----
  // Destroys every object not kept across loads, now, and drops the clone templates.
  void unloadObjects();
  // Takes in a loaded scene's clone templates and objects; their creation hooks run.
  void adoptScene(std::vector<std::unique_ptr<GameObject>>& templates,
                  std::vector<std::unique_ptr<GameObject>>& objects);
  // Destroys everything with its hooks; call while whatever the hooks use still stands.
  void shutdownObjects();
  // Hands current() back to the world that ran before this one.
  void releaseCurrent();

 private:
  struct RoutineEntry;
  struct InvokeEntry;

  GameObject& instantiateTree(const GameObject& original, Transform* parent,
                              const std::pair<Vec3, Quat>* pose);
  void adoptObjects(std::vector<std::unique_ptr<GameObject>>& objects);
  void refreshLifecycle(GameObject& object);
  void refreshComponent(Component& c);
  template <class Call>
  void runPhase(uint32_t hook, Call call);
  void destroyNow(GameObject& object);
  void destroyComponentNow(Component& component);
  void listHooks(Component& c);
  void killRoutinesOf(const Component& owner);
  void stopRoutinesOfHierarchy(GameObject& object);
  void dropFinishedRoutines();

  Time m_time;
  std::vector<std::unique_ptr<GameObject>> m_objects;
  std::vector<std::unique_ptr<GameObject>> m_templates;
  std::vector<Component*> m_hookLists[3];  // frame, physics and after-frame steps
  std::vector<Component*> m_pendingStart;
  std::vector<Ref<GameObject>> m_destroyObjects;  // handles: an entry may die with an ancestor
  std::vector<Component*> m_destroyComponents;
  std::vector<std::unique_ptr<RoutineEntry>> m_routines;
  std::vector<InvokeEntry> m_invokes;
  uint64_t m_nextRoutineId = 1;
  uint64_t m_structureVersion = 0;
  World* m_previous = nullptr;
};

}  // namespace engine
