#pragma once

#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

namespace engine {

class Collider;
class Engine;
class World;
class GameObject;
class Transform;
struct Collision;
struct PointerEvent;

// Base of every component. Override the hooks you need, as public members; the engine calls only
// the hooks a type overrides. All hooks run on the game thread.
class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject& gameObject() const { return *m_owner; }
  Transform& transform() const { return *m_transform; }
  // The world its object lives in; for an object no world holds yet (a scene still being built,
  // a clone template) the one running.
  World& world() const {
    World* w = m_ownerWorld ? *m_ownerWorld : nullptr;
    return w ? *w : runningWorld();
  }
  // The same world as the engine with its subsystems; defined in platform/engine/Engine.h.
  inline Engine& engine() const;
  const TypeInfo& type() const { return *m_type; }

  bool enabled() const { return m_enabled; }
  void setEnabled(bool on);
  // Enabled and its object active in the hierarchy (defined in GameObject.h).
  inline bool isActiveAndEnabled() const;

  template <class T>
  T* getComponent() const;

  // ---- lifecycle hooks ----
  // Once, when its object first becomes active in a loaded scene, a clone or after addComponent.
  // Other components of the scene may not have run theirs yet.
  virtual void onCreate() {}
  // Each time the component becomes active and enabled (right after onCreate the first time).
  virtual void onEnable() {}
  // Each time it stops being active and enabled, and before onDestroy.
  virtual void onDisable() {}
  // Once, before its first frame step; every onCreate of its scene has run by then.
  virtual void onStart() {}
  // Every frame, after the physics steps. May not assume any order among components.
  virtual void onUpdate() {}
  // Every physics step (50 Hz of scaled time), before the simulation.
  virtual void onFixedUpdate() {}
  // Every frame after all frame steps, routines and deferred calls: cameras move here.
  virtual void onLateUpdate() {}
  // Contacts of a collider on this object (or of a body on it) with another, after a physics step.
  virtual void onContactBegin(const Collision&) {}
  virtual void onContactStay(const Collision&) {}
  virtual void onContactEnd(const Collision&) {}
  // Another collider entered or left a trigger volume that involves this object.
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  // Pointer events on the user-interface widget of this object.
  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onDrag(const PointerEvent&) {}
  virtual void onPointerUp(const PointerEvent&) {}
  // Once, when the component or its object is destroyed (end of frame) or its scene unloaded.
  virtual void onDestroy() {}

  // ---- timed routines ----
  // Runs the routine at once up to its first wait; it then resumes on later frames. Returns an id.
  uint64_t startRoutine(Routine routine, std::string_view name = {});
  void stopRoutine(uint64_t id);
  void stopRoutines(std::string_view name);
  void stopAllRoutines();

  // ---- deferred calls ----
  // Calls the registered operation `operation` (no argument) after `delay` seconds of scaled time.
  void invoke(std::string_view operation, float delay);
  void cancelInvoke(std::string_view operation = {});  // empty: every pending call
  bool isInvoking(std::string_view operation) const;

 private:
  friend class World;
  friend class GameObject;
  GameObject* m_owner = nullptr;
  Transform* m_transform = nullptr;      // the owner's, kept here: asked for all the time
  World* const* m_ownerWorld = nullptr;  // where the owner keeps its world, likewise
  static World& runningWorld();
  const TypeInfo* m_type = nullptr;
  bool m_enabled = true;
  bool m_created = false;
  bool m_started = false;
  bool m_enabledNotified = false;  // onEnable was called and onDisable not since
  bool m_destroyPending = false;
  // Started, active and enabled: kept up to date by the engine so the frame's loops test one flag.
  bool m_runnable = false;
  inline void refreshRunnable();
};

namespace detail {

template <class T>
constexpr uint32_t hookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::onUpdate), void (Component::*)()>) m |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::onFixedUpdate), void (Component::*)()>)
    m |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::onLateUpdate), void (Component::*)()>)
    m |= kHookLateUpdate;
  using ContactFn = void (Component::*)(const Collision&);
  if constexpr (!std::is_same_v<decltype(&T::onContactBegin), ContactFn> ||
                !std::is_same_v<decltype(&T::onContactStay), ContactFn> ||
                !std::is_same_v<decltype(&T::onContactEnd), ContactFn>)
    m |= kHookContacts;
  using TriggerFn = void (Component::*)(Collider&);
  if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), TriggerFn> ||
                !std::is_same_v<decltype(&T::onTriggerExit), TriggerFn>)
    m |= kHookTrigger;
  using PointerFn = void (Component::*)(const PointerEvent&);
  if constexpr (!std::is_same_v<decltype(&T::onPointerDown), PointerFn> ||
                !std::is_same_v<decltype(&T::onDrag), PointerFn> ||
                !std::is_same_v<decltype(&T::onPointerUp), PointerFn>)
    m |= kHookPointer;
  return m;
}

std::string demangle(const char* name);

}  // namespace detail

template <class T>
TypeInfo& TypeInfo::of() {
  static_assert(std::is_base_of_v<Component, T>, "only components have a TypeInfo");
  static TypeInfo info = [] {
    TypeInfo i;
    i.name = detail::demangle(typeid(T).name());
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      i.create = [] { return std::unique_ptr<Component>(new T()); };
    }
    if constexpr (std::is_copy_constructible_v<T> && !std::is_abstract_v<T>) {
      i.clone = [](const Component& c) {
        return std::unique_ptr<Component>(new T(static_cast<const T&>(c)));
      };
    }
    i.isInstance = [](const Component& c) {
      if constexpr (std::is_same_v<T, Component>) {
        return true;
      } else {
        return dynamic_cast<const T*>(&c) != nullptr;
      }
    };
    i.hooks = detail::hookMaskOf<T>();
    i.id = nextId();
    return i;
  }();
  return info;
}

// `c` as a T, or nullptr: dynamic_cast's answer, asked of the two types once and kept, for loops
// that look at every component of a scene each frame.
template <class T>
const T* componentAs(const Component& c) {
  return c.type().is(TypeInfo::of<T>(), c) ? static_cast<const T*>(&c) : nullptr;
}

}  // namespace engine
