#pragma once

// Null-safe show and hide for the screens that have no controller of their own to ask.

#include "platform/core/GameObject.h"
#include "platform/core/Object.h"

namespace progression {

inline void setShown(engine::GameObject* object, bool shown) {
  if (object) object->setActive(shown);
}
inline void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  setShown(object.get(), shown);
}

}  // namespace progression
