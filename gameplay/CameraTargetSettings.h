#pragma once

#include "platform/core/Component.h"

// Per-target follow distance and height that override the chase camera's own.
class CameraTargetSettings : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CameraTargetSettings>& t);

  float distance = 6;
  float height = 1.5f;
};
