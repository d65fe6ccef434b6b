#pragma once

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

// A simple camera rig a scene may use besides the chase camera: follows a target from behind and
// above.
class SmoothFollow_Custom : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<SmoothFollow_Custom>& t);

  engine::Ref<engine::Transform> target;
  float distance = 10;
  float height = 5;
  float rotationDamping = 0;  // per second; 0 keeps the heading
  float heightDamping = 0;    // per second; 0 keeps the height

  // After all frame updates, so the target has its final position of the frame.
  void onLateUpdate() override;
};
