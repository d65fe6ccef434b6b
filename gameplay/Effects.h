#pragma once

// Small effect components used around a fall: the ball fragments, fades and self-hiding hints.

#include "platform/core/Component.h"

// On the ball-fragment template: paints the pieces like the ball, removes the clone after 2 s.
class BallParticle : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BallParticle>& t);

  void onStart() override;
  void DestroyMe();
};

// Hides its own object; the scene binds these (for example to the end of a fade).
class FadeControl : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<FadeControl>& t);

  void DisableMe();
  void FadeOutTasks();
};

// Hides its own object: at once once the tutorial has been played, otherwise after half a second.
class self_Destruct : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<self_Destruct>& t);

  void ActiveFalse();
  void ActiveFalseDelay();
};
