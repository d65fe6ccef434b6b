#include "platform/core/Component.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

#include <cstdlib>
#include <cxxabi.h>

namespace engine {

Component::Component(const Component& other) : Object(other), m_enabled(other.m_enabled) {}

Component::~Component() = default;

Engine& Component::runningEngine() { return Engine::current(); }

void Component::setEnabled(bool on) {
  if (m_enabled == on) return;
  m_enabled = on;
  if (m_owner && m_owner->engine()) m_owner->engine()->enabledChanged(*this);
}

uint64_t Component::startRoutine(Routine routine, std::string_view name) {
  return engine().startRoutine(*this, std::move(routine), name);
}
void Component::stopRoutine(uint64_t id) { engine().stopRoutine(*this, id); }
void Component::stopRoutines(std::string_view name) { engine().stopRoutines(*this, name); }
void Component::stopAllRoutines() { engine().stopAllRoutines(*this); }
void Component::invoke(std::string_view operation, float delay) {
  engine().invoke(*this, operation, delay);
}
void Component::cancelInvoke(std::string_view operation) {
  engine().cancelInvoke(*this, operation);
}
bool Component::isInvoking(std::string_view operation) const {
  return engine().isInvoking(*this, operation);
}

namespace detail {
std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && out ? out : name;
  std::free(out);
  // Registered names are plain class names; drop namespaces.
  if (auto pos = result.rfind("::"); pos != std::string::npos) result = result.substr(pos + 2);
  return result;
}
}  // namespace detail

}  // namespace engine
