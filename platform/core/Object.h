#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

// Slot index plus generation: stays unique after the slot is reused.
struct ObjectId {
  uint32_t index = 0;  // 0 is never a live slot
  uint32_t generation = 0;
  bool operator==(const ObjectId&) const = default;
  bool valid() const { return index != 0; }
  // Index and generation in one number, for maps keyed by object.
  uint64_t packed() const { return (uint64_t(index) << 32) | generation; }
};

class Object;

namespace detail {
struct Slot {
  Object* object = nullptr;
  uint32_t generation = 0;
};
// Every live object's slot; slot 0 stands for "none". Constant-initialised, so objects made
// during static initialisation find it ready.
// The browser build's C++ library cannot make a vector at compile time; there the table is
// zero-initialised, as empty, before any object exists.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
#define ENGINE_CONSTINIT
#else
#define ENGINE_CONSTINIT constinit
#endif
struct SlotTable {
  std::vector<Slot> slots;
  std::vector<uint32_t> free;
};
extern ENGINE_CONSTINIT SlotTable g_slots;

// Resolves an id to its object, or nullptr once the object has been destroyed. Inline: the
// frame resolves references all the time. The empty id needs no test of its own: slot 0 exists
// once any object does and holds no object.
inline Object* resolve(ObjectId id) {
  if (id.index >= g_slots.slots.size()) return nullptr;
  const Slot& s = g_slots.slots[id.index];
  return s.generation == id.generation ? s.object : nullptr;
}
}  // namespace detail

// Base of everything a handle can point at: scene objects, transforms, components.
// Game thread only.
class Object {
 public:
  Object();
  Object(const Object&);  // a copy is a new object with its own id
  Object& operator=(const Object&) { return *this; }
  virtual ~Object();

  ObjectId id() const { return m_id; }

 private:
  ObjectId m_id;
};

// A reference that reads as empty once its target is destroyed. Cheap to copy; never dangles.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : m_id(target ? static_cast<const Object*>(target)->id() : ObjectId{}) {}
  Ref(T& target) : m_id(static_cast<const Object&>(target).id()) {}
  template <class U>
  requires std::is_base_of_v<T, U> Ref(const Ref<U>& other) : m_id(other.id()) {}

  // The target, or nullptr when unassigned or destroyed.
  T* get() const { return static_cast<T*>(detail::resolve(m_id)); }
  T* operator->() const {
    T* t = get();
    assert(t && "dereferenced an empty Ref");
    return t;
  }
  T& operator*() const { return *operator->(); }
  // "Exists": assigned and not destroyed.
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& other) const { return m_id == other.m_id; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* other) const { return get() == other; }

  ObjectId id() const { return m_id; }
  static Ref fromId(ObjectId id) {
    Ref r;
    r.m_id = id;
    return r;
  }
  void reset() { m_id = {}; }

 private:
  ObjectId m_id;
};

}  // namespace engine
