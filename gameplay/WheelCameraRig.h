#pragma once

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

// Wheel view: a mount point beside a wheel, among the followed object's children.
class WheelCameraRig : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<WheelCameraRig>& t);

  // Seconds the shake fix holds the camera on the mount after a hand-over (setting).
  float fixDuration = 0.5f;

  // As the hood rig's: holds a handed-over camera on the mount for `fixDuration`.
  void FixShake();
  engine::Routine FixShakeDelay();
};
