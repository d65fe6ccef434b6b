/*
 * Reads the stick and jump button once per frame in onUpdate and keeps them in move and jump,
 * which onFixedUpdate hands to the Ball1 on the same object. Both steps do nothing until the level
 * has started.
 */
#include "gameplay/BallUserControl1.h"

#include "gameplay/Ball1.h"
#include "gameplay/LevelPlay.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"

using engine::Vec3;
namespace math = engine::math;

void BallUserControl1::onCreate() {
  ball = getComponent<Ball1>();
  if (engine::Camera* main = engine::Camera::main(engine())) {
    cam = main->transform();
  } else {
    engine::Log::warning(
        "Warning: no main camera found. Ball needs a Camera tagged \"MainCamera\", for "
        "camera-relative controls.");
  }
}

void BallUserControl1::onUpdate() {
  LevelPlay* lm = LevelPlay::current();
  if (!lm || !lm->Is_GameStarted) return;
  engine::Input& input = engine().input();
  float h = input.getAxis("Horizontal");
  float v = input.getAxis("Vertical");
  jump = input.getButton("Jump");

  if (engine::Rigidbody* rb = ball ? ball->m_Rigidbody.get() : nullptr) {
    if (h == 0 && v == 0) {
      rb->angularDrag = 25;  // the spin dies out quickly once the stick is let go
    } else {
      rb->angularDrag = 0;
      ball->releaseHold();
    }
  }

  if (engine::Transform* c = cam.get()) {
    Vec3 f = c->forward();
    // Flattened so that a camera looking down does not push the ball into the ground.
    f.y = 0;
    camForward = math::normalizedOrZero(f);
    // Only the direction survives: a stick at 0.2 drives as hard as one at 1.
    move = math::normalizedOrZero(v * camForward + h * c->right());
  } else {
    move = math::normalizedOrZero(v * math::kForward + h * math::kRight);
  }
}

void BallUserControl1::onFixedUpdate() {
  LevelPlay* lm = LevelPlay::current();
  if (!lm || !lm->Is_GameStarted || !ball) return;
  if (jump) ball->releaseHold();
  ball->Move(move, jump);
  // Cleared after the first physics step; move is kept, so a second step in the same frame still
  // drives the ball.
  jump = false;
}

void BallUserControl1::bindType([[maybe_unused]] engine::TypeBuilder<BallUserControl1>& t) {}
