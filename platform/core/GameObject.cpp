/*
 * Keeps an object's components and its derived flags in step with its place in the hierarchy.
 * Changes of activity or parent are worked out here, passed down through the children and reported
 * to the world if there is one. Components are linked to their object before the world hears of
 * them.
 */
#include "platform/core/GameObject.h"

#include "platform/core/World.h"

namespace engine {

GameObject::GameObject(std::string n) : name(std::move(n)), m_transform(*this) {}

GameObject::~GameObject() {
  // Components go before the transform they may point at.
  m_components.clear();
}

void GameObject::setActive(bool active) {
  if (m_active == active) return;
  m_active = active;
  refreshActiveInHierarchy();
}

void GameObject::onParentChanged() {
  if (m_world) m_world->structureChanged();
  // Pending but not requested means the mark came from an ancestor, so it is dropped once no new
  // ancestor is dying.
  if (m_destroyPending && !m_destroyRequested) {
    bool ancestorDying = false;
    for (Transform* t = m_transform.parent(); t && !ancestorDying; t = t->parent()) {
      ancestorDying = t->gameObject().m_destroyPending;
    }
    if (!ancestorDying) releaseInheritedDestroy();
  }
  refreshActiveInHierarchy();
}

void GameObject::releaseInheritedDestroy() {
  // A child that destroy() named itself keeps its mark, and so does everything below it.
  if (m_destroyRequested) return;
  m_destroyPending = false;
  if (m_world) m_world->structureChanged();
  // Runs after the mark is cleared, since a component of a pending object never counts as
  // runnable.
  for (auto& c : m_components) c->refreshRunnable();
  for (Transform* c : m_transform.children()) c->gameObject().releaseInheritedDestroy();
}

void GameObject::refreshActiveInHierarchy() {
  Transform* p = m_transform.parent();
  bool now = m_active && (!p || p->gameObject().activeInHierarchy());
  // The children depend on this result alone, so when it is unchanged the walk can stop. Under an
  // inactive parent, setActive(true) on a child ends here.
  if (now == m_activeInHierarchy) return;
  m_activeInHierarchy = now;
  if (m_world) m_world->activeChanged(*this);
  // Index loop: a hook above may re-parent children.
  for (size_t i = 0; i < m_transform.childCount(); ++i) {
    m_transform.child(i)->gameObject().refreshActiveInHierarchy();
  }
}

Component& GameObject::addComponent(const TypeInfo& type) {
  // Needs a type that can be created: TypeInfo::of sets create only for concrete,
  // default-constructible types.
  std::unique_ptr<Component> c = type.create();
  Component& ref = *c;
  attach(std::move(c), type);
  return ref;
}

Component& GameObject::addComponent(std::unique_ptr<Component> component, const TypeInfo& type) {
  Component& ref = *component;
  attach(std::move(component), type);
  return ref;
}

Component* GameObject::getComponent(const TypeInfo& type) const {
  for (auto& c : m_components) {
    if (!c->m_destroyPending && c->m_type->is(type, *c)) return c.get();
  }
  return nullptr;
}

void GameObject::attach(std::unique_ptr<Component> c, const TypeInfo& type) {
  c->m_owner = this;
  c->m_transform = &m_transform;
  // Points at the field, not the world, so a world assigned later is seen without attaching again.
  c->m_ownerWorld = &m_world;
  c->m_type = &type;
  Component& ref = *c;
  m_components.push_back(std::move(c));
  if (m_world) m_world->componentAttached(ref);
}

}  // namespace engine
