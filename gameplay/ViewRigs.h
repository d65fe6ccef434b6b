#pragma once

// Small view rigs the chase camera hands the camera to, and the per-target camera settings. They do
// only what the chase camera asks of them.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"

// Hood view: a mount point among the followed object's children.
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

// Wheel view: a mount point beside a wheel, among the followed object's children.
class WheelCameraRig : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<WheelCameraRig>& t);

  float fixDuration = 0.5f;

  void FixShake();
  engine::Routine FixShakeDelay();
};

// A camera post standing in the scene that turns to watch the target while it may track.
class FixedCameraRig : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<FixedCameraRig>& t);

  engine::Ref<engine::Transform> target;
  bool canTrackNow = false;

  // After all frame updates: look at the target while tracking.
  void onLateUpdate() override;
};

// A cinematic shot: the camera rides `pivot`, which keeps the target in view.
class CinematicCameraRig : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CinematicCameraRig>& t);

  engine::Ref<engine::Transform> pivot;
  engine::Ref<engine::Transform> target;
  float targetFOV = 30;  // field of view of the shot

  void onLateUpdate() override;
};

// Per-target follow distance and height that override the chase camera's own.
class CameraTargetSettings : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CameraTargetSettings>& t);

  float distance = 6;
  float height = 1.5f;
};
