#pragma once

#include "platform/core/Component.h"

// Hides its own object: at once once the tutorial has been played, otherwise after half a second.
class self_Destruct : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<self_Destruct>& t);

  void ActiveFalse();
  void ActiveFalseDelay();
};
