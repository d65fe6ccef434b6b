/*
 * Passes a component's routines, deferred calls and enabled changes on to a world, with the
 * component itself as their owner. Routines and deferred calls go through world(), so they reach
 * the running world while the object has none. It also shortens compiler type names for TypeInfo.
 */
#include "platform/core/Component.h"

#include "platform/core/GameObject.h"
#include "platform/core/World.h"

#include <cstdlib>
#include <cxxabi.h>

namespace engine {

// Only the enabled flag is copied here; the owner, type and lifecycle flags start at their
// defaults, and attaching the copy sets its links.
Component::Component(const Component& other) : Object(other), m_enabled(other.m_enabled) {}

Component::~Component() = default;

World& Component::runningWorld() { return World::current(); }

void Component::setEnabled(bool on) {
  if (m_enabled == on) return;
  m_enabled = on;
  if (m_owner && m_owner->world()) m_owner->world()->enabledChanged(*this);
}

uint64_t Component::startRoutine(Routine routine, std::string_view name) {
  return world().startRoutine(*this, std::move(routine), name);
}
void Component::stopRoutine(uint64_t id) { world().stopRoutine(*this, id); }
void Component::stopRoutines(std::string_view name) { world().stopRoutines(*this, name); }
void Component::stopAllRoutines() { world().stopAllRoutines(*this); }
void Component::invoke(std::string_view operation, float delay) {
  world().invoke(*this, operation, delay);
}
void Component::cancelInvoke(std::string_view operation) { world().cancelInvoke(*this, operation); }
bool Component::isInvoking(std::string_view operation) const {
  return world().isInvoking(*this, operation);
}

namespace detail {
std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // Falls back to the mangled name when demangling fails.
  std::string result = status == 0 && out ? out : name;
  // The buffer was allocated with malloc and result holds its own copy; freeing null does nothing.
  std::free(out);
  // Registered names are plain class names; drop namespaces.
  if (auto pos = result.rfind("::"); pos != std::string::npos) result = result.substr(pos + 2);
  return result;
}
}  // namespace detail

}  // namespace engine
