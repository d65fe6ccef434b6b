#pragma once

#include "platform/Component.h"
#include "platform/GameObject.h"

// Holds the checkpoint the ball reached last: the respawn position.
class CheckPointController : public engine::Component {
 public:
  engine::Ref<engine::GameObject> lastCheckPoint;
};
