#pragma once

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

// A camera post standing in the scene that turns to watch the target while it may track. Does only
// what the chase camera asks of it.
class FixedCameraRig : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<FixedCameraRig>& t);

  engine::Ref<engine::Transform> target;
  bool canTrackNow = false;

  // After all frame updates: look at the target while tracking.
  void onLateUpdate() override;
};
