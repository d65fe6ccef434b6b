#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"

class Ball1;

// Turns the on-screen joystick into a camera-relative move direction and a jump request for the
// ball on the same object.
class BallUserControl1 : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BallUserControl1>& t);

  void onCreate() override;
  // Reads the stick and the jump button.
  void onUpdate() override;
  // Drives the ball; at most one jump impulse per frame.
  void onFixedUpdate() override;

  // What the last frame asked of the ball (for tools and tests).
  engine::Vec3 moveDirection() const { return move; }
  bool jumpRequested() const { return jump; }

 private:
  engine::Ref<Ball1> ball;
  engine::Vec3 move{0};
  engine::Ref<engine::Transform> cam;
  engine::Vec3 camForward{0};
  bool jump = false;
};
