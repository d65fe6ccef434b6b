#pragma once

#include "platform/core/Component.h"

namespace engine {

// Marks a button as the one the back key (Escape, a gamepad's B, a phone's back) presses. On a
// press of the key the interface clicks the topmost marked button that a pointer could press
// there and then: shown, interactable and not covered by another widget. Game thread only.
class BackKey : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BackKey>& t);
};

}  // namespace engine
