#pragma once

#include "platform/core/Component.h"

// On the ball-fragment template cloned by a fall onto a blade: paints the pieces like the ball,
// removes the clone after 2 s.
class BallParticle : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BallParticle>& t);

  void onStart() override;
  void DestroyMe();
};
