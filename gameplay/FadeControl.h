#pragma once

#include "platform/core/Component.h"

// Hides its own object; the scene binds these (for example to the end of a fade).
class FadeControl : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<FadeControl>& t);

  void DisableMe();
  void FadeOutTasks();
};
