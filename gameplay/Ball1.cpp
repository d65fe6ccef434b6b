/*
 * Moves the ball and turns its contacts into game outcomes: a lost attempt, a ride on a platform
 * or a finished level. Move is driven from outside, while contacts and triggers arrive through the
 * callbacks; both work on the current LevelPlay, changing its attempt count, respawn position and
 * flags. A fall sets isRespawning, which shuts out Move and the contact handlers, and a finish
 * sets LevelCom, which shuts out hazards and a second finish.
 */
#include "gameplay/Ball1.h"

#include "gameplay/CheckPointController.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/LevelPlay.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/render/Rendering.h"
#include "platform/store/KeyValueStore.h"

#include <string>

using engine::Vec3;
namespace math = engine::math;

namespace {

std::string parentName(const engine::Transform& t) {
  return t.parent() ? t.parent()->gameObject().name : std::string();
}

// Used by onContactBegin and onTriggerEnter. Move, onContactStay and onContactEnd look the level
// up themselves and return without a log line.
LevelPlay* controller(const Ball1& ball) {
  LevelPlay* lm = LevelPlay::current();
  if (!lm)
    engine::Log::warning("Ball1 on " + ball.gameObject().name + ": no LevelManager in the scene");
  return lm;
}

}  // namespace

void Ball1::onStart() {
  m_Rigidbody = getComponent<engine::Rigidbody>();
  isRespawning = false;
  LevelCom = false;
  if (engine::Rigidbody* rb = m_Rigidbody.get()) {
    rb->maxAngularVelocity = m_MaxAngularVelocity;
    // At full spin the ball covers more than its radius per step; sweep it past thin platforms.
    rb->continuousCollision = true;
  } else {
    engine::Log::warning("Ball1 on " + gameObject().name + ": no Rigidbody; the ball cannot move");
  }
  // A collider left at the engine's default surface gets one that grips for rolling by torque.
  if (auto* sphere = getComponent<engine::SphereCollider>()) {
    const engine::PhysicsMaterial defaults;
    // Both values must equal the defaults; a scene that changed either one keeps its own pair.
    if (sphere->material.friction == defaults.friction &&
        sphere->material.rollingFriction == defaults.rollingFriction) {
      sphere->material.friction = kBallFriction;
      sphere->material.rollingFriction = kBallRollingFriction;
    }
  }
}

void Ball1::Move(Vec3 moveDirection, bool jump) {
  if (isRespawning) return;
  engine::Rigidbody* rb = m_Rigidbody.get();
  if (!rb) return;
  if (moveDirection != Vec3(0) || jump) rb->wakeUp();  // a resting ball must answer the stick
  if (m_UseTorque) {
    // The torque axis is horizontal and at right angles to the direction: with power 5, moving
    // along (0, 0, 1) gives (5, 0, 0), and along (1, 0, 0) gives (0, 0, -5).
    rb->addTorque(Vec3(moveDirection.z, 0, -moveDirection.x) * m_MovePower);
  } else {
    rb->addForce(moveDirection * m_MovePower);
  }
  LevelPlay* lm = LevelPlay::current();
  // Checked after the torque, so a ball in the air can still be steered but not jump again.
  if (!lm || lm->InAir || !jump) return;
  releaseHold();
  engine::Log::write("jump");
  // With the default m_JumpPower of 2 the upward impulse is 1.5.
  rb->addForce(math::kUp * m_JumpPower * 0.75f, engine::ForceMode::Impulse);
}

void Ball1::releaseHold() {
  if (engine::Rigidbody* rb = m_Rigidbody.get()) rb->setConstraints(engine::kFreezeNone);
}

// The caller must have checked that a level exists, as lm is used here without a test.
void Ball1::fall(const engine::Collision& c, bool water) {
  LevelPlay* lm = LevelPlay::current();
  isRespawning = true;
  // Must happen here: onContactEnd returns early while isRespawning is set, so it would not take
  // the ball off its platform.
  transform().setParent(nullptr, true);

  // An Attempt of 0 or 1 is raised and play continues; at 2 the run ends. Counting from 0, the
  // third fall is the last.
  if (lm->Attempt < 2) {
    lm->Attempt += 1;
    engine::Log::write("ReSpawning : " + parentName(transform()));
    lm->Continue();
    engine::Log::write("ReSpawning After Continue : " + parentName(transform()));
    // Picked up by onContactBegin, which pins the ball at its next contact with a "Moveable"
    // object.
    lm->ReSpawn = true;
  } else {
    lm->EnableObject(lm->WatchAd);
    lm->GameOver(2.0f);
  }
  lm->EnableObject(lm->BlockControls);
  lm->AttemptStatus();

  // A contact without points happens only when bodies part; fall back to where the ball is.
  Vec3 point = transform().position();
  engine::Quat rotation = math::identity();
  if (!c.contacts.empty()) {
    point = c.contacts.front().point;
    // Turns the effect so that its up axis follows the surface normal.
    rotation = math::fromToRotation(math::kUp, c.contacts.front().normal);
  }
  const engine::Ref<engine::GameObject>& effect = water ? WaterSplash : BallParts;
  if (engine::GameObject* templ = effect.get()) {
    engine::GameObject& clone = engine().instantiate(*templ, point, rotation);
    (water ? lm->SplashClone : lm->PartsClone) = clone;
  } else {
    engine::Log::warning(std::string("Ball1 on ") + gameObject().name + ": no " +
                         (water ? "WaterSplash" : "BallParts") + " template; effect skipped");
  }

  // A stored 0 means vibration is on; any other value skips it.
  if (progress::Vibration.get(engine().store()) == 0) engine().device().vibrate(kFallVibrationMs);

  lm->Is_GameStarted = false;
  if (engine::Rigidbody* rb = m_Rigidbody.get()) {
    rb->setVelocity(Vec3(0));
    rb->setAngularVelocity(Vec3(0));
  }
  gameObject().setActive(false);
}

void Ball1::onContactBegin(const engine::Collision& c) {
  if (isRespawning || !c.gameObject) return;
  LevelPlay* lm = controller(*this);
  if (!lm) return;
  lm->ballTouches(true);
  const engine::GameObject& other = *c.gameObject;

  // A run that reached the boat is won: the ball may still roll on into water or a blade, and
  // that must neither cost a heart nor open the failure panel over the completion.
  if (!Game_Manager::Instance().IsPopup && !LevelCom) {
    // Leaves at once after a fall, so the platform code below cannot attach the ball again.
    if (other.compareTag("Water") || other.compareTag("Blade")) {
      fall(c, other.compareTag("Water"));
      return;
    }
  }

  if (other.compareTag("Moveable")) {
    lm->ReSpawnPosition = c.gameObject->transform();
    // The ball becomes a child of the platform with its world pose kept, so it is carried along
    // without a jump in position.
    transform().setParent(&c.gameObject->transform(), true);
    if (lm->ReSpawn) {
      lm->ReSpawn = false;
      // Keep the respawned ball on the platform until the player moves or jumps.
      if (engine::Rigidbody* rb = m_Rigidbody.get()) {
        // Y stays free, so the ball can still settle onto the platform or be lifted by a jump.
        rb->setConstraints(engine::kFreezePositionX | engine::kFreezePositionZ |
                           engine::kFreezeRotation);
      }
    }
  }
}

void Ball1::onContactStay(const engine::Collision& c) {
  if (isRespawning || !c.gameObject) return;
  LevelPlay* lm = LevelPlay::current();
  if (!lm) return;
  lm->ballTouches(true);
  if (c.gameObject->compareTag("Moveable")) {
    lm->ReSpawnPosition = c.gameObject->transform();
    // Repeated on each report because onContactEnd clears the parent whichever platform was left.
    // If the ball touches A and B and leaves A, the next report from B attaches it again.
    transform().setParent(&c.gameObject->transform(), true);
  }
}

void Ball1::onContactEnd(const engine::Collision& c) {
  if (isRespawning || !c.gameObject) return;
  LevelPlay* lm = LevelPlay::current();
  if (!lm) return;
  lm->ballTouches(false);
  if (c.gameObject->compareTag("Moveable")) transform().setParent(nullptr, true);
}

void Ball1::onTriggerEnter(engine::Collider& other) {
  if (LevelCom || Game_Manager::Instance().IsPopup || !other.gameObject().compareTag("Boat"))
    return;
  LevelPlay* lm = controller(*this);
  if (!lm) return;
  // Time ran out first: the failure is already under way.
  if (lm->IsTimeOver) return;
  // Read before LevelComplete, so the choice of celebration does not depend on what that call may
  // store.
  int level = progress::MySelected_Level.get(engine().store());
  lm->LevelComplete(2.0f);
  if (level < LevelPlay::kFirstParticleFinishLevel) {
    lm->EnableObject(lm->Celebration);
    lm->Is_GameStarted = false;
    lm->DisableObject(lm->Panel_Controls);
  } else {
    if (engine::GameObject* particles = engine().find("CelebrationParticles")) {
      // Children 0 to 5 are tried one by one; a missing child or particle system is logged and the
      // rest still play.
      for (size_t i = 0; i < 6; ++i) {
        engine::Transform* child = particles->transform().child(i);
        engine::ParticleSystem* ps =
            child ? child->gameObject().getComponent<engine::ParticleSystem>() : nullptr;
        if (ps) {
          ps->play();
        } else {
          engine::Log::warning("Ball1: CelebrationParticles child " + std::to_string(i) +
                               " has no particle system");
        }
      }
    } else {
      engine::Log::warning("Ball1: no scene object named CelebrationParticles");
    }
    lm->Is_GameStarted = false;
    lm->EnableObject(lm->BlockControls);
  }
  // From here on water and blades are ignored and further boat triggers return at the top.
  LevelCom = true;
}

// Binds settings and references by the names scene files use. isRespawning and LevelCom are left
// out: they are run state, which onStart resets.
void Ball1::bindType([[maybe_unused]] engine::TypeBuilder<Ball1>& t) {
  t.field("m_MovePower", &Ball1::m_MovePower);
  t.field("m_UseTorque", &Ball1::m_UseTorque);
  t.field("m_MaxAngularVelocity", &Ball1::m_MaxAngularVelocity);
  t.field("m_JumpPower", &Ball1::m_JumpPower);
  t.field("m_Rigidbody", &Ball1::m_Rigidbody);
  t.field("WaterSplash", &Ball1::WaterSplash);
  t.field("BallParts", &Ball1::BallParts);
  t.field("checkPointControl", &Ball1::checkPointControl);
}
