#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;

// A scene object: name, tag, active flag, a transform and components. Created and destroyed through
// the World (or a scene file); game thread only.
class GameObject : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  bool compareTag(std::string_view t) const { return tag == t; }

  Transform& transform() { return m_transform; }
  const Transform& transform() const { return m_transform; }

  bool activeSelf() const { return m_active; }
  bool activeInHierarchy() const { return m_activeInHierarchy; }
  // Shows or hides the object and its children; lifecycle hooks follow when it is part of the
  // world.
  void setActive(bool active);

  // Adds a component; on an object already in the world its onCreate runs at once when active.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c), TypeInfo::of<T>());
    return ref;
  }
  Component& addComponent(const TypeInfo& type);
  // Adopts a component made elsewhere (a copy for a clone, a staged scene's component).
  Component& addComponent(std::unique_ptr<Component> component, const TypeInfo& type);

  template <class T>
  T* getComponent() const {
    const TypeInfo& want = TypeInfo::of<T>();
    for (auto& c : m_components) {
      if (!c->m_destroyPending && c->m_type->is(want, *c)) return static_cast<T*>(c.get());
    }
    return nullptr;
  }
  Component* getComponent(const TypeInfo& type) const;

  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    const TypeInfo& want = TypeInfo::of<T>();
    for (auto& c : m_components) {
      if (!c->m_destroyPending && c->m_type->is(want, *c)) out.push_back(static_cast<T*>(c.get()));
    }
    return out;
  }

  // Depth first, this object first; inactive objects are skipped unless includeInactive.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !m_activeInHierarchy) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (Transform* child : m_transform.children()) {
      if (T* t = child->gameObject().getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  // This object or its nearest ancestor that has one.
  template <class T>
  T* getComponentInParent() const {
    for (const Transform* t = &m_transform; t; t = t->parent()) {
      if (T* c = t->gameObject().getComponent<T>()) return c;
    }
    return nullptr;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

  // The world it lives in, or nullptr while it is being built by the loader or is a template.
  World* world() const { return m_world; }
  // A clone template (prefab) held by a scene: never updated, drawn or found.
  bool isTemplate() const { return m_template; }
  bool isDestroyPending() const { return m_destroyPending; }

  // Called by Transform when the parent changes.
  void onParentChanged();

 private:
  friend class World;
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return;
    for (T* t : getComponents<T>()) out.push_back(t);
    for (Transform* child : m_transform.children()) {
      child->gameObject().collectInChildren<T>(out, includeInactive);
    }
  }
  void attach(std::unique_ptr<Component> c, const TypeInfo& type);
  void refreshActiveInHierarchy();
  // Moved out from under a dying ancestor: no longer goes with it.
  void releaseInheritedDestroy();

  Transform m_transform;
  std::vector<std::unique_ptr<Component>> m_components;
  World* m_world = nullptr;
  bool m_active = true;
  bool m_activeInHierarchy = true;
  bool m_template = false;
  bool m_destroyPending = false;    // it or an ancestor is to be destroyed at the end of the frame
  bool m_destroyRequested = false;  // destroy() named this object itself
  bool m_persistent = false;        // survives scene loads
};

inline bool Component::isActiveAndEnabled() const {
  return m_enabled && !m_destroyPending && m_owner && m_owner->activeInHierarchy() &&
         !m_owner->isDestroyPending();
}

inline void Component::refreshRunnable() { m_runnable = m_started && isActiveAndEnabled(); }

template <class T>
T* Component::getComponent() const {
  return m_owner->getComponent<T>();
}

}  // namespace engine
