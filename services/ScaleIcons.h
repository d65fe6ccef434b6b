#pragma once

#include "platform/core/Component.h"

// Sizes its object to the main camera's orthographic size and moves it to the screen's left edge
// each time it is shown.
class ScaleIcons : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<ScaleIcons>& t);

  void onEnable() override;
};
