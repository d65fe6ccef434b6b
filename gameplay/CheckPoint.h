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

// A checkpoint: a trigger volume whose child 0 is hidden once the ball has passed. Fires once.
class CheckPoint : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CheckPoint>& t);

  engine::Ref<CheckPointController> checkPointControl;

  void onTriggerEnter(engine::Collider& other) override;
};

// Scene bookkeeping only: the object hit last, as the scene author recorded it.
class LastCheckPoint : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<LastCheckPoint>& t);

  engine::Ref<engine::GameObject> lastObjectHitted;
};
