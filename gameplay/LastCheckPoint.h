#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

// Scene bookkeeping only: the object hit last, as the scene author recorded it.
class LastCheckPoint : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<LastCheckPoint>& t);

  engine::Ref<engine::GameObject> lastObjectHitted;
};
