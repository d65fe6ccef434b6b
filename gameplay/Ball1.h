#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/physics/Physics.h"

class CheckPointController;

// The player's ball: rolls by torque (or a push), jumps from the ground, rides moving platforms,
// falls into water or onto blades and reaches the finish. Sits on the object tagged "Player" with a
// rigid body and a sphere collider.
class Ball1 : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Ball1>& t);

  float m_MovePower = 5;
  bool m_UseTorque = true;
  float m_MaxAngularVelocity = 25;  // radians per second
  float m_JumpPower = 2;
  // Set by a fall; the respawn procedure clears it. While set, moves and contacts are ignored.
  bool isRespawning = false;
  bool LevelCom = false;  // the finish has been reached
  engine::Ref<engine::Rigidbody> m_Rigidbody;
  engine::Ref<engine::GameObject> WaterSplash;
  engine::Ref<engine::GameObject> BallParts;
  engine::Ref<CheckPointController> checkPointControl;

  // Surface and sweep the ball gets when the scene left its collider at the engine defaults.
  static constexpr float kBallFriction = 1.0f;
  static constexpr float kBallRollingFriction = 0.002f;
  // Length of the one vibration of a fall.
  static constexpr int kFallVibrationMs = 400;

  void onStart() override;
  void onContactBegin(const engine::Collision& c) override;
  void onContactStay(const engine::Collision& c) override;
  void onContactEnd(const engine::Collision& c) override;
  void onTriggerEnter(engine::Collider& other) override;

  // One physics step of movement: a torque (or force) along moveDirection, and a jump impulse when
  // asked for on the ground.
  void Move(engine::Vec3 moveDirection, bool jump);
  // Frees the ball pinned on a platform after a respawn: the player moved the stick or jumped.
  // The ball's constraints are written here and by its own contacts only.
  void releaseHold();

 private:
  void fall(const engine::Collision& c, bool water);
};
