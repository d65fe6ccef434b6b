#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

// Holds the checkpoint the ball reached last: the respawn position.
class CheckPointController : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CheckPointController>& t);

  engine::Ref<engine::GameObject> lastCheckPoint;
};
