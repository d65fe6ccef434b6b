#pragma once

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

// A simple camera rig a scene may use besides the chase camera: orbits a centre object, driven by
// pointer drags and the wheel.
class CameraHolder : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CameraHolder>& t);

  engine::Ref<engine::Transform> Holder;
  float currDistance = 5;
  float xRotate = 250;
  float yRotate = 120;
  float yMinLimit = -20;
  float yMaxLimit = 80;
  float prevDistance = 0;

  // Wraps an angle once into [-360, 360] and clamps it to [min, max].
  static float ClampAngle(float angle, float min, float max);

  void onStart() override;
  void onLateUpdate() override;

 private:
  void place();

  float x = 0;  // yaw, degrees
  float y = 0;  // pitch, degrees
  bool m_warnedNoHolder = false;
};
