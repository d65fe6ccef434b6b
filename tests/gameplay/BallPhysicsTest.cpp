// The ball on the real simulation: rolling, coasting, jumping, riding platforms, sweeping.
#include "gameplay/ObstacleController.h"
#include "tests/gameplay/GameplayContext.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::Vec3;
using gameplay_test::BallLevel;

namespace {

struct PhysicsLevel : BallLevel {
  engine::GameObject* ground = nullptr;

  PhysicsLevel() : BallLevel(false) {
    rb->useGravity = true;
    ground = &add("Ground");
    ground->transform().setPosition(Vec3(0, -0.5f, 0));
    ground->addComponent<engine::BoxCollider>().size = Vec3(200, 1, 200);
    ball->transform().setPosition(Vec3(0, 0.5f, 0));
  }

  engine::GameObject& platform(Vec3 position, Vec3 size) {
    engine::GameObject& p = add("Platform");
    p.tag = "Moveable";
    p.transform().setPosition(position);
    p.addComponent<engine::Rigidbody>().isKinematic = true;
    p.addComponent<engine::BoxCollider>().size = size;
    return p;
  }

  void play() {
    step(10);  // settle on the ground
    lm->Is_GameStarted = true;
  }
  float speed() const { return glm::length(rb->velocity()); }
};

}  // namespace

TEST(BallPhysics, RollsUnderTheStickAndCoastsAfterRelease) {
  PhysicsLevel w;
  w.play();
  EXPECT_FALSE(w.lm->InAir);
  w.input().setAxis("Vertical", 1);
  w.stepSeconds(2);
  Vec3 p = w.ball->transform().position();
  EXPECT_GT(p.z, 3.0f);
  EXPECT_NEAR(p.x, 0, 0.2f);
  EXPECT_NEAR(p.y, 0.5f, 0.05f);
  EXPECT_LE(glm::length(w.rb->angularVelocity()), 25.0f + 1e-2f);
  EXPECT_GT(w.rb->angularVelocity().x, 1.0f);  // rolling, not sliding

  float releaseSpeed = w.speed();
  float releaseZ = p.z;
  w.input().setAxis("Vertical", 0);
  w.stepSeconds(0.5f);
  EXPECT_GT(w.ball->transform().position().z, releaseZ + 0.3f);  // coasts on
  w.stepSeconds(3);
  EXPECT_LT(w.speed(), releaseSpeed * 0.5f);  // and the spin dies out
}

TEST(BallPhysics, JumpsFromTheGroundAndInAirFollowsTheContacts) {
  PhysicsLevel w;
  w.play();
  engine::LogCapture log;
  // One frame's request; the next frame's physics step spends it.
  w.input().setButton("Jump", true);
  w.step();
  w.input().setButton("Jump", false);
  float top = 0;
  bool wasInAir = false;
  for (int i = 0; i < 100; ++i) {
    w.step();
    top = std::max(top, w.ball->transform().position().y);
    wasInAir = wasInAir || w.lm->InAir;
  }
  EXPECT_EQ(log.count("jump"), 1u);
  EXPECT_GT(top, 0.6f);
  EXPECT_TRUE(wasInAir);
  EXPECT_FALSE(w.lm->InAir);  // landed again
  EXPECT_NEAR(w.ball->transform().position().y, 0.5f, 0.05f);
}

TEST(BallPhysics, NeverSleepsUnderTheStick) {
  PhysicsLevel w;
  w.play();
  w.stepSeconds(5);  // long enough for a resting body to fall asleep
  w.input().setAxis("Horizontal", 1);
  w.stepSeconds(1);
  EXPECT_FALSE(w.rb->isSleeping());
  EXPECT_GT(w.ball->transform().position().x, 0.5f);
}

TEST(BallPhysics, SweptSoItCannotPassThroughAThinPlatform) {
  PhysicsLevel w;
  w.ground->setActive(false);
  engine::GameObject& thin = w.add("Thin");
  thin.addComponent<engine::BoxCollider>().size = Vec3(20, 0.05f, 20);
  w.ball->transform().setPosition(Vec3(0, 3, 0));
  w.step();
  // Far beyond the fastest rolling speed (25 rad/s on radius 0.5 is 12.5 m/s).
  w.rb->setVelocity(Vec3(0, -80, 0));
  w.step(20);
  EXPECT_GT(w.ball->transform().position().y, 0.0f);
}

TEST(BallPhysics, RidesAMovingPlatform) {
  PhysicsLevel w;
  w.ground->setActive(false);
  engine::GameObject& p = w.platform(Vec3(0, -0.25f, 0), Vec3(4, 0.5f, 4));
  auto& oc = p.addComponent<ObstacleController>();
  oc.IsMovable = true;
  oc.Mx = true;
  oc.X_Axis = p.transform();
  oc.Max = 3;
  oc.Speed = 2;
  w.play();
  const float startOffset = w.ball->transform().position().x - p.transform().position().x;
  w.stepSeconds(1.2f);
  EXPECT_EQ(w.ball->transform().parent(), &p.transform());
  EXPECT_EQ(w.lm->ReSpawnPosition.get(), &p.transform());
  float offset = w.ball->transform().position().x - p.transform().position().x;
  EXPECT_GT(p.transform().position().x, 2.0f);
  // It keeps its place on the platform: carried once, not also dragged along by friction.
  EXPECT_NEAR(offset, startOffset, 0.3f);
  EXPECT_NEAR(w.ball->transform().position().y, 0.5f, 0.1f);
}

TEST(BallPhysics, RespawnedOnAMovingPlatformItIsPinnedUntilTheStickMoves) {
  PhysicsLevel w;
  w.ground->setActive(false);
  engine::GameObject& p = w.platform(Vec3(0, -0.25f, 0), Vec3(3, 0.5f, 3));
  auto& oc = p.addComponent<ObstacleController>();
  oc.IsMovable = true;
  oc.Mz = true;
  oc.Z_Axis = p.transform();
  oc.Max = 2;
  oc.Speed = 1.5f;
  engine::GameObject& water = w.add("Water");
  water.tag = "Water";
  water.transform().setPosition(Vec3(0, -5, 0));
  water.addComponent<engine::BoxCollider>().size = Vec3(100, 1, 100);
  w.start->transform().setPosition(Vec3(0, 1.5f, 0));

  w.play();
  // Roll off the side into the water.
  w.input().setAxis("Horizontal", 1);
  for (int i = 0; i < 400 && !w.ballCtl->isRespawning; ++i) w.step();
  ASSERT_TRUE(w.ballCtl->isRespawning);
  w.input().setAxis("Horizontal", 0);
  w.stepSeconds(2.6f);
  ASSERT_TRUE(w.ball->activeSelf());
  EXPECT_EQ(w.lm->Attempt, 1);
  w.stepSeconds(1.0f);  // drops onto the platform below the checkpoint
  EXPECT_FALSE(w.lm->ReSpawn);
  EXPECT_EQ(w.ball->transform().parent(), &p.transform());
  EXPECT_EQ(w.rb->constraints,
            engine::kFreezePositionX | engine::kFreezePositionZ | engine::kFreezeRotation);
  // The pinned ball goes along with the platform, keeping its place on it, and does not spin.
  const Vec3 d0 = w.ball->transform().position() - p.transform().position();
  for (int i = 0; i < 100; ++i) {
    w.step();
    Vec3 d = w.ball->transform().position() - p.transform().position();
    ASSERT_NEAR(d.x, d0.x, 0.05f) << i;
    ASSERT_NEAR(d.z, d0.z, 0.05f) << i;
  }
  EXPECT_NEAR(glm::length(w.rb->angularVelocity()), 0, 1e-3f);

  w.lm->Is_GameStarted = true;  // the countdown would hand control back
  w.input().setAxis("Vertical", 1);
  w.step();
  EXPECT_EQ(w.rb->constraints, engine::kFreezeNone);
}
