#pragma once

#include "platform/core/GameObject.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/Ui.h"

// What the pointer routing and the layout audit agree can take a press.
namespace engine::pointer_targets {

template <class T>
bool hasEnabled(const GameObject& object) {
  for (T* c : object.getComponents<T>()) {
    if (c->enabled()) return true;
  }
  return false;
}

// Whether a press can land on this object at all: drawn graphics that catch pointers, buttons and
// the on-screen sticks.
inline bool catchesPointer(const GameObject& object) {
  for (Graphic* g : object.getComponents<Graphic>()) {
    if (g->enabled() && g->raycastTarget) return true;
  }
  return hasEnabled<Button>(object) || hasEnabled<Joystick>(object) ||
         hasEnabled<JoystickButton>(object);
}

}  // namespace engine::pointer_targets
