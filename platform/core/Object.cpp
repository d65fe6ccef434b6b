#include "platform/core/Object.h"

#include <vector>

namespace engine {
namespace {

struct SlotTable {
  std::vector<Object*> objects{nullptr};
  std::vector<uint32_t> generations{0};
  std::vector<uint32_t> free;
};

SlotTable& slots() {
  static SlotTable table;
  return table;
}

ObjectId allocate(Object* object) {
  SlotTable& t = slots();
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.objects.size());
    t.objects.push_back(nullptr);
    t.generations.push_back(0);
  }
  t.objects[index] = object;
  return ObjectId{index, t.generations[index]};
}

}  // namespace

namespace detail {
Object* resolve(ObjectId id) {
  SlotTable& t = slots();
  if (id.index == 0 || id.index >= t.objects.size()) return nullptr;
  if (t.generations[id.index] != id.generation) return nullptr;
  return t.objects[id.index];
}
}  // namespace detail

Object::Object() : m_id(allocate(this)) {}
Object::Object(const Object&) : m_id(allocate(this)) {}

Object::~Object() {
  SlotTable& t = slots();
  t.objects[m_id.index] = nullptr;
  ++t.generations[m_id.index];
  t.free.push_back(m_id.index);
}

}  // namespace engine
