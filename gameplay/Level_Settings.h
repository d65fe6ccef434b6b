#pragma once

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

#include <string>

// Per-level settings, one on every level object.
class Level_Settings : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Level_Settings>& t);

  bool is_TimeBased = false;
  float Total_seconds = 59;
  float Total_minutes = 0;
  std::string Level_Instructions;
  engine::Ref<engine::Transform> BallPosition;
};
