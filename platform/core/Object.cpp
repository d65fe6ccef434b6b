/*
 * Gives each Object a slot in a global table when constructed and frees it on destruction, so an
 * id can be checked against the slot's current generation.
 */
#include "platform/core/Object.h"

namespace engine {
namespace detail {
ENGINE_CONSTINIT SlotTable g_slots;
}  // namespace detail

namespace {

ObjectId allocate(Object* object) {
  detail::SlotTable& t = detail::g_slots;
  if (t.slots.empty()) t.slots.emplace_back();  // slot 0 is never live
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  t.slots[index].object = object;
  return ObjectId{index, t.slots[index].generation};
}

}  // namespace

Object::Object() : m_id(allocate(this)) {}
Object::Object(const Object&) : m_id(allocate(this)) {}

Object::~Object() {
  detail::Slot& s = detail::g_slots.slots[m_id.index];
  s.object = nullptr;
  // Ids given out as {3, 0} stop matching once slot 3 is at generation 1, even after another
  // object takes the slot.
  ++s.generation;
  detail::g_slots.free.push_back(m_id.index);
}

}  // namespace engine
