#pragma once

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

// Hood view: a mount point among the followed object's children. The chase camera hands the camera
// here.
class HoodCameraRig : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<HoodCameraRig>& t);

  // Seconds the shake fix holds the camera on the mount after a hand-over (setting).
  float fixDuration = 0.5f;

  // Holds the camera that was just parented here exactly on the mount for a short while, so the
  // hand-over from a moving rig does not leave it wobbling.
  void FixShake();
  engine::Routine FixShakeDelay();
};
