/*
 * Turns contacts into level results, chosen by the other object's tag. Beginning and lasting
 * contacts tell the current LevelPlay that the ball touches something, and an ended one that it
 * does not. Boat, water and blade contacts end play through stopPlay.
 */
#include "gameplay/CollisionHandler.h"

#include "gameplay/ChaseCamera.h"
#include "gameplay/LevelPlay.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"

namespace math = engine::math;

void CollisionHandler::onContactBegin(const engine::Collision& c) {
  LevelPlay* lm = LevelPlay::current();
  if (!lm || !c.gameObject) return;
  lm->ballTouches(true);
  engine::GameObject& other = *c.gameObject;

  auto stopPlay = [lm] {
    // Lets go of the object before it is hidden or destroyed below, so the camera no longer
    // follows it.
    if (ChaseCamera* follow = lm->FollowCamera.get()) follow->playerCar.reset();
    lm->Is_GameStarted = false;
    lm->EnableObject(lm->BlockControls);
  };

  if (other.compareTag("Boat")) {
    lm->LevelComplete(2.0f);
    stopPlay();
  } else if (other.compareTag("Water") || other.compareTag("Blade")) {
    lm->GameOver(2.0f);
    if (engine::GameObject* splash = WaterSplash.get()) {
      engine::Vec3 point = transform().position();
      engine::Quat rotation = math::identity();
      if (!c.contacts.empty()) {
        point = c.contacts.front().point;
        // Turns the effect's up axis along the surface normal; without contact points it appears
        // upright at this object's position.
        rotation = math::fromToRotation(math::kUp, c.contacts.front().normal);
      }
      engine().instantiate(*splash, point, rotation);
    } else {
      engine::Log::warning("CollisionHandler on " + gameObject().name +
                           ": no WaterSplash template; effect skipped");
    }
    stopPlay();
    if (other.compareTag("Water")) {
      gameObject().setActive(false);
    } else {
      engine().destroy(gameObject());
    }
  } else if (other.compareTag("Moveable")) {
    transform().setParent(&other.transform(), true);
  }
}

// When one of two contacts ends, the touch is reported as false until the remaining one sets it
// again here.
void CollisionHandler::onContactStay(const engine::Collision&) {
  if (LevelPlay* lm = LevelPlay::current()) lm->ballTouches(true);
}

void CollisionHandler::onContactEnd(const engine::Collision&) {
  if (LevelPlay* lm = LevelPlay::current()) lm->ballTouches(false);
}

void CollisionHandler::bindType([[maybe_unused]] engine::TypeBuilder<CollisionHandler>& t) {
  t.field("WaterSplash", &CollisionHandler::WaterSplash);
}
