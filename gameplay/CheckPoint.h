#pragma once

#include "gameplay/CheckPointController.h"
#include "platform/core/Component.h"

// A checkpoint: a trigger volume whose child 0 is hidden once the ball has passed. Fires once.
class CheckPoint : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CheckPoint>& t);

  engine::Ref<CheckPointController> checkPointControl;

  void onTriggerEnter(engine::Collider& other) override;
};
