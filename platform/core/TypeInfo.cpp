/*
 * Keeps one process-wide map from type name to TypeInfo: addToRegistry fills it, find and all read
 * it, so a type can be looked up only once it is registered. Fields and operations are found by
 * linear search in their lists. The detail functions turn an object argument's id into a pointer
 * when the operation is called, or null when nothing fits.
 */
#include "platform/core/TypeInfo.h"

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

#include <map>

namespace engine {
namespace {
// Built on the first call, so registration works however early it runs. std::less<> lets find()
// search by string_view without building a string.
std::map<std::string, TypeInfo*, std::less<>>& registry() {
  static std::map<std::string, TypeInfo*, std::less<>> r;
  return r;
}
}  // namespace

const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (const FieldInfo& f : fields) {
    if (f.name == n) return &f;
  }
  return nullptr;
}

const Operation* TypeInfo::op(std::string_view n, ArgKind arg) const {
  for (const Operation& o : ops) {
    if (o.name == n && o.arg == arg) return &o;
  }
  return nullptr;
}

std::vector<const Operation*> TypeInfo::overloads(std::string_view n) const {
  std::vector<const Operation*> out;
  for (const Operation& o : ops) {
    if (o.name == n) out.push_back(&o);
  }
  return out;
}

const TypeInfo* TypeInfo::find(std::string_view name) {
  auto& r = registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeInfo::all() {
  std::vector<const TypeInfo*> out;
  for (auto& [name, info] : registry()) out.push_back(info);
  return out;
}

uint32_t TypeInfo::nextId() {
  static uint32_t next = 0;
  return next++;
}

bool TypeInfo::is(const TypeInfo& base, const Component& self) const {
  if (&base == this) return true;
  // The answer depends on the two types alone, so `self` is asked once per base. A base id of 5
  // grows an empty cache to six entries, all -1 until asked.
  if (base.id >= m_isCache.size()) m_isCache.resize(base.id + 1, -1);
  int8_t& known = m_isCache[base.id];
  if (known < 0) known = base.isInstance(self) ? 1 : 0;
  return known == 1;
}

void TypeInfo::addToRegistry(TypeInfo& info) {
  // emplace keeps the first entry for a name: the same TypeInfo again passes silently, a different
  // one is reported and left out.
  auto [it, inserted] = registry().emplace(info.name, &info);
  if (!inserted && it->second != &info)
    Log::error("TypeInfo: two component types named " + info.name);
}

namespace detail {
void setTypeName(TypeInfo& info, const char* name) { info.name = name; }

GameObject* objectArg(const OpArg& a) {
  return a.kind == ArgKind::Object ? static_cast<GameObject*>(resolve(a.object)) : nullptr;
}

Component* componentArg(const OpArg& a, const TypeInfo& type) {
  // Pointer arguments are always a component or a scene object.
  if (a.kind != ArgKind::Object) return nullptr;
  Object* o = resolve(a.object);
  if (auto* c = dynamic_cast<Component*>(o)) return type.isInstance(*c) ? c : nullptr;
  if (auto* g = dynamic_cast<GameObject*>(o)) return g->getComponent(type);
  return nullptr;
}
}  // namespace detail

}  // namespace engine
