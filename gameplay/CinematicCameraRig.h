#pragma once

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

// A cinematic shot the chase camera may hand the camera to: the camera rides `pivot`, which keeps
// the target in view.
class CinematicCameraRig : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CinematicCameraRig>& t);

  engine::Ref<engine::Transform> pivot;
  engine::Ref<engine::Transform> target;
  float targetFOV = 30;  // field of view of the shot

  void onLateUpdate() override;
};
