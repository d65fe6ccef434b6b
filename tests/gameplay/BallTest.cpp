/*
 * Tests the ball's controller together with the level state around it: input turned into a move
 * direction and jumps, contacts with water, blades and platforms, and the finish at the boat.
 * Tests set flags on the level manager, run frames with step or stepSeconds, and read back flags,
 * panels and log lines. The BallFall and BallFinish fixtures call the contact and trigger handlers
 * directly, so no physics contact has to happen. Both run one frame before they set
 * Is_GameStarted, so first-frame work is done before the game counts as running.
 */
#include "gameplay/Level_Settings.h"
#include "tests/gameplay/GameplayContext.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Vec3;
using gameplay_test::BallLevel;
using gameplay_test::GameplayContext;

namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

// The stick is turned by the camera's yaw and the result has unit length: with both axes at 1 the
// sum of right and forward is (1, 0, -1), which is expected as (0.7071, 0, -0.7071).
TEST(BallInput, MoveFollowsTheCameraFlattenedToTheGround) {
  struct Case {
    float h, v;
    Vec3 expected;
  };
  // Camera yawed 90: its forward is world +X and its right world -Z.
  const Case cases[] = {
      {0, 1, {1, 0, 0}}, {1, 0, {0, 0, -1}}, {0, -1, {-1, 0, 0}}, {1, 1, {0.7071f, 0, -0.7071f}}};
  for (const Case& c : cases) {
    BallLevel w(true, 90);
    w.lm->Is_GameStarted = true;
    w.input().setAxis("Horizontal", c.h);
    w.input().setAxis("Vertical", c.v);
    w.step();
    expectNear(w.control->moveDirection(), c.expected);
  }
}

TEST(BallInput, WithoutMainCameraUsesWorldAxesAndWarns) {
  // The capture has to be open before BallLevel is built, because the warning is expected from the
  // construction itself, before a frame has run.
  engine::LogCapture log;
  BallLevel w(false);
  EXPECT_EQ(log.count("Warning: no main camera found. Ball needs a Camera tagged \"MainCamera\", "
                      "for camera-relative controls."),
            1u);
  w.lm->Is_GameStarted = true;
  w.input().setAxis("Vertical", 1);
  w.step();
  expectNear(w.control->moveDirection(), Vec3(0, 0, 1));
  w.input().setAxis("Vertical", 0);
  w.input().setAxis("Horizontal", 1);
  w.step();
  expectNear(w.control->moveDirection(), Vec3(1, 0, 0));
}

TEST(BallInput, ReleasedStickSetsAngularDrag25AndMovingReleasesConstraints) {
  BallLevel w;
  w.lm->Is_GameStarted = true;
  w.step();
  EXPECT_FLOAT_EQ(w.rb->angularDrag, 25);
  expectNear(w.control->moveDirection(), Vec3(0));

  // Constraints set by hand take the place of the pin a respawned ball gets. A partial push of
  // -0.3 is enough to drop all of them and to take the drag from 25 to 0.
  w.rb->setConstraints(engine::kFreezePositionX | engine::kFreezeRotation);
  w.input().setAxis("Horizontal", -0.3f);
  w.step();
  EXPECT_FLOAT_EQ(w.rb->angularDrag, 0);
  EXPECT_EQ(w.rb->constraints, engine::kFreezeNone);
}

TEST(BallInput, NothingHappensBeforeTheGameStarts) {
  BallLevel w;
  w.input().setAxis("Vertical", 1);
  w.input().setButton("Jump", true);
  engine::LogCapture log;
  w.step(10);
  expectNear(w.control->moveDirection(), Vec3(0));
  EXPECT_EQ(log.count("jump"), 0u);
}

TEST(BallJump, RefusedInTheAir) {
  BallLevel w;
  w.lm->Is_GameStarted = true;
  w.lm->InAir = true;
  w.input().setButton("Jump", true);
  engine::LogCapture log;
  w.step(20);
  EXPECT_EQ(log.count("jump"), 0u);
}

TEST(BallJump, AtMostOneImpulsePerFrameWhileHeld) {
  // Frames of 0.1 s hold five physics steps each; the request of one frame feeds one of them.
  BallLevel w;
  w.lm->Is_GameStarted = true;
  w.input().setButton("Jump", true);
  engine::LogCapture log;
  // Six frames hold thirty physics steps, so a jump on each step would log far more often. The
  // requests of frames one to five are each spent in the following frame, which makes five.
  w.step(6, 0.1f);
  // The first frame's physics steps run before its input is read.
  EXPECT_EQ(log.count("jump"), 5u);
  w.input().setButton("Jump", false);
  w.step(3, 0.1f);
  EXPECT_EQ(log.count("jump"), 6u);  // the last held frame's request is spent once
}

TEST(BallStart, TuningDefaultsAndBodySetUp) {
  BallLevel w;
  w.step();
  EXPECT_FLOAT_EQ(w.ballCtl->m_MovePower, 5);
  EXPECT_TRUE(w.ballCtl->m_UseTorque);
  EXPECT_FLOAT_EQ(w.ballCtl->m_JumpPower, 2);
  EXPECT_FLOAT_EQ(w.rb->maxAngularVelocity, 25);
  EXPECT_TRUE(w.rb->continuousCollision);
  EXPECT_GT(w.sphere->material.friction, 0.6f);
  EXPECT_GT(w.sphere->material.rollingFriction, 0.0f);
  EXPECT_EQ(w.ballCtl->m_Rigidbody.get(), w.rb);
}

TEST(BallStart, SceneSetSurfaceIsKept) {
  BallLevel w;
  // Set before the first frame, so that frame must leave 0.3 alone instead of raising it above the
  // 0.6 that an untouched ball is checked for.
  w.sphere->material.friction = 0.3f;
  w.step();
  EXPECT_FLOAT_EQ(w.sphere->material.friction, 0.3f);
}

// Holds a water and a blade hazard plus the two template objects that a fall clones for its
// effect. A test that wants a template missing resets it on the controller after SetUp.
class BallFall : public ::testing::Test {
 protected:
  BallLevel w;
  engine::GameObject* water = nullptr;
  engine::GameObject* blade = nullptr;
  engine::GameObject* splash = nullptr;
  engine::GameObject* parts = nullptr;

  void SetUp() override {
    water = &w.tagged("Water", "Water");
    blade = &w.tagged("Blade", "Blade");
    splash = &w.add("Splash");
    parts = &w.add("Parts");
    w.ballCtl->WaterSplash = *splash;
    w.ballCtl->BallParts = *parts;
    w.step();
    w.lm->Is_GameStarted = true;
  }

  // Passes a hand-made contact to onContactBegin, so the test chooses point and normal and neither
  // the ball nor the hazard has to be moved. The default point is the one the splash clone's
  // position is checked against.
  void fallInto(engine::GameObject& hazard, Vec3 point = Vec3(1, -1.5f, 2),
                Vec3 normal = Vec3(0, 1, 0)) {
    w.ballCtl->onContactBegin(GameplayContext::contactWith(hazard, point, normal));
  }
};

// The respawn runs in stages. The fall itself hides the ball, takes a heart and stops the game. By
// 0.52 s the ball has been moved to the start and isRespawning is cleared, but it is still hidden;
// it is shown, and the splash switched off, within the next two seconds. Time has to go on while
// the ball is inactive for this to work.
TEST_F(BallFall, FirstFallRespawnsAtTheLastCheckpoint) {
  engine::LogCapture log;
  w.rb->setVelocity(Vec3(3, 0, 1));
  fallInto(*water);
  EXPECT_TRUE(w.ballCtl->isRespawning);
  EXPECT_EQ(w.lm->Attempt, 1);
  EXPECT_TRUE(w.lm->ReSpawn);
  EXPECT_FALSE(w.lm->Is_GameStarted);
  EXPECT_FALSE(w.ball->activeSelf());
  EXPECT_TRUE(w.lm->BlockControls->activeSelf());
  EXPECT_FALSE(w.lm->Star[0]->activeSelf());
  EXPECT_TRUE(w.lm->Star[1]->activeSelf());
  EXPECT_EQ(log.count("ReSpawning : "), 1u);
  EXPECT_EQ(log.count("ReSpawning After Continue : "), 1u);
  ASSERT_TRUE(w.lm->SplashClone);
  EXPECT_NE(w.lm->SplashClone.get(), splash);
  expectNear(w.lm->SplashClone->transform().position(), Vec3(1, -1.5f, 2));
  EXPECT_EQ(w.device().vibrations().size(), 1u);
  expectNear(w.rb->velocity(), Vec3(0));

  w.stepSeconds(0.52f);
  EXPECT_EQ(log.count("I am in ReSpawn"), 1u);
  EXPECT_FALSE(w.ballCtl->isRespawning);
  expectNear(w.ball->transform().position(), w.start->transform().position());
  EXPECT_FALSE(w.ball->activeSelf());
  w.stepSeconds(2.0f);
  EXPECT_TRUE(w.ball->activeSelf());
  EXPECT_FALSE(w.lm->SplashClone->activeSelf());
}

TEST_F(BallFall, BladeClonesTheFragmentsTurnedOntoTheNormal) {
  // The normal points along +X on purpose: with +Y the check would also pass for a clone that was
  // never turned.
  fallInto(*blade, Vec3(3, 0.5f, 0), Vec3(1, 0, 0));
  ASSERT_TRUE(w.lm->PartsClone);
  EXPECT_FALSE(w.lm->SplashClone);
  expectNear(w.lm->PartsClone->transform().up(), Vec3(1, 0, 0));
}

// The first two falls cost a heart each and raise Attempt to 2. The third finds no heart left, so
// Attempt stays at 2, no respawn is logged and the failure path runs instead.
TEST_F(BallFall, SecondFallRespawnsAgainAndTheThirdFailsTheLevel) {
  fallInto(*water);
  w.stepSeconds(3.0f);
  ASSERT_FALSE(w.ballCtl->isRespawning);
  // A fall clears this flag, so the test sets it again to go on as a running game.
  w.lm->Is_GameStarted = true;
  fallInto(*blade);
  EXPECT_EQ(w.lm->Attempt, 2);
  EXPECT_FALSE(w.lm->Star[1]->activeSelf());
  w.stepSeconds(3.0f);
  ASSERT_TRUE(w.ball->activeSelf());

  engine::LogCapture log;
  fallInto(*water);
  EXPECT_EQ(w.lm->Attempt, 2);
  EXPECT_EQ(log.count("ReSpawning : "), 0u);
  EXPECT_TRUE(w.lm->WatchAd->activeSelf());
  EXPECT_EQ(w.lm->Fail_Sfx->playCount(), 1);
  // The failure panel opens about two seconds after the fall: still closed at 1.9 s, open at 2.1
  // s. isRespawning stays set at the end, which keeps further contacts from being handled.
  w.stepSeconds(1.9f);
  EXPECT_FALSE(w.lm->Panel_LevelFailed->activeSelf());
  w.stepSeconds(0.2f);
  EXPECT_TRUE(w.lm->Panel_LevelFailed->activeSelf());
  EXPECT_EQ(log.count("I am in ReSpawn"), 0u);
  EXPECT_TRUE(w.ballCtl->isRespawning);
}

TEST_F(BallFall, IgnoredWhileAPanelIsOpenExceptPlatformParenting) {
  Game_Manager::Instance().IsPopup = true;
  // InAir starts as true so that its clearing shows the contact still counts as a landing under an
  // open panel, although the fall is refused.
  w.lm->InAir = true;
  fallInto(*water);
  EXPECT_FALSE(w.ballCtl->isRespawning);
  EXPECT_TRUE(w.ball->activeSelf());
  EXPECT_EQ(w.lm->Attempt, 0);
  EXPECT_FALSE(w.lm->InAir);

  engine::GameObject& platform = w.tagged("Platform", "Moveable");
  fallInto(platform);
  EXPECT_EQ(w.ball->transform().parent(), &platform.transform());
  EXPECT_EQ(w.lm->ReSpawnPosition.get(), &platform.transform());
}

TEST_F(BallFall, MissingTemplateAndContactPointsDoNotStopTheFall) {
  // With neither a template nor a contact point there is nothing to clone and nowhere to put it.
  // The fall must still go through, with only a log line for the lost effect.
  w.ballCtl->WaterSplash.reset();
  engine::Collision c;
  c.gameObject = water;
  engine::LogCapture log;
  w.ballCtl->onContactBegin(c);
  EXPECT_TRUE(w.ballCtl->isRespawning);
  EXPECT_FALSE(w.lm->SplashClone);
  EXPECT_TRUE(log.contains("no WaterSplash template"));
}

TEST_F(BallFall, NoVibrationWhenSwitchedOff) {
  // A stored 1 means off. The first-fall test stores nothing under this key and gets one
  // vibration.
  w.store().setInt("Vibration", 1);
  fallInto(*water);
  EXPECT_TRUE(w.device().vibrations().empty());
}

TEST_F(BallFall, RespawnedBallIsPinnedOnAPlatformUntilTheStickMoves) {
  engine::GameObject& platform = w.tagged("Platform", "Moveable");
  fallInto(*water);
  w.stepSeconds(3.0f);
  ASSERT_TRUE(w.lm->ReSpawn);
  // ReSpawn works as a one-time mark: the first landing after a respawn clears it and pins X, Z
  // and rotation, leaving Y free so the ball can still settle on the platform.
  w.ballCtl->onContactBegin(GameplayContext::contactWith(platform, Vec3(0, 0.5f, 0)));
  EXPECT_FALSE(w.lm->ReSpawn);
  EXPECT_EQ(w.rb->constraints,
            engine::kFreezePositionX | engine::kFreezePositionZ | engine::kFreezeRotation);
  EXPECT_EQ(w.ball->transform().parent(), &platform.transform());

  // Later landings do not pin again.
  w.rb->setConstraints(engine::kFreezeNone);
  w.ballCtl->onContactBegin(GameplayContext::contactWith(platform, Vec3(0, 0.5f, 0)));
  EXPECT_EQ(w.rb->constraints, engine::kFreezeNone);

  // The pin is put back by hand, because with ReSpawn cleared a landing no longer sets it.
  w.rb->setConstraints(engine::kFreezePositionX | engine::kFreezePositionZ |
                       engine::kFreezeRotation);
  w.lm->Is_GameStarted = true;
  w.step(3);
  EXPECT_NE(w.rb->constraints, engine::kFreezeNone);  // stick at rest: still pinned
  w.input().setAxis("Vertical", 0.5f);
  w.step();
  EXPECT_EQ(w.rb->constraints, engine::kFreezeNone);
}

TEST_F(BallFall, JumpAlsoReleasesThePin) {
  w.rb->setConstraints(engine::kFreezePositionX | engine::kFreezePositionZ |
                       engine::kFreezeRotation);
  w.input().setButton("Jump", true);
  // A button read in one frame is acted on by the physics steps of the next, so two frames give
  // the jump time to happen.
  w.step(2);
  EXPECT_EQ(w.rb->constraints, engine::kFreezeNone);
}

TEST_F(BallFall, ContactsTrackInAirAndPlatforms) {
  engine::GameObject& platform = w.tagged("Platform", "Moveable");
  engine::GameObject& ground = w.tagged("Ground", "Untagged");
  w.ballCtl->onContactEnd(GameplayContext::contactWith(ground, Vec3(0)));
  EXPECT_TRUE(w.lm->InAir);
  // No begin comes before this stay: a stay alone must clear InAir and make the platform the
  // ball's parent.
  w.ballCtl->onContactStay(GameplayContext::contactWith(platform, Vec3(0)));
  EXPECT_FALSE(w.lm->InAir);
  EXPECT_EQ(w.ball->transform().parent(), &platform.transform());
  w.ballCtl->onContactEnd(GameplayContext::contactWith(platform, Vec3(0)));
  EXPECT_TRUE(w.lm->InAir);
  EXPECT_EQ(w.ball->transform().parent(), nullptr);

  // While respawning every contact is ignored.
  w.ballCtl->isRespawning = true;
  w.ballCtl->onContactBegin(GameplayContext::contactWith(ground, Vec3(0)));
  EXPECT_TRUE(w.lm->InAir);
}

class BallFinish : public ::testing::Test {
 protected:
  BallLevel w;
  engine::GameObject* boat = nullptr;

  void SetUp() override {
    boat = &w.tagged("Boat", "Boat");
    boat->getComponent<engine::BoxCollider>()->isTrigger = true;
    w.step();
    w.lm->Is_GameStarted = true;
  }
  // Enters the boat's trigger by calling the handler, wherever the ball happens to be.
  void reach() { w.ballCtl->onTriggerEnter(*boat->getComponent<engine::Collider>()); }
};

TEST_F(BallFinish, CompletesOnceAndCelebrates) {
  w.store().setInt("MySelected_Level", 0);
  reach();
  // The second entry must change nothing; a finish handled twice would show below as a play count
  // of 2.
  reach();
  EXPECT_TRUE(w.ballCtl->LevelCom);
  EXPECT_TRUE(w.lm->Celebration->activeSelf());
  EXPECT_FALSE(w.lm->Panel_Controls->activeSelf());
  EXPECT_FALSE(w.lm->Is_GameStarted);
  EXPECT_EQ(w.lm->Complete_Sfx->playCount(), 1);
  w.stepSeconds(2.1f);
  EXPECT_TRUE(w.lm->Panel_LevelComplete->activeSelf());
  EXPECT_EQ(w.store().getInt("MyBalance"), 25);
}

TEST_F(BallFinish, FromIndex25TheSixCelebrationParticlesPlay) {
  w.store().setInt("MySelected_Level", 25);
  engine::GameObject& root = w.add("CelebrationParticles");
  std::vector<engine::ParticleSystem*> systems;
  for (int i = 0; i < 7; ++i) {
    auto& ps = w.add<engine::ParticleSystem>("P" + std::to_string(i), &root.transform());
    // Stopped by hand, so a system found playing later can only have been started by the finish.
    // The seventh one shows that the count ends at six.
    ps.playOnAwake = false;
    ps.stop();
    systems.push_back(&ps);
  }
  reach();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(systems[static_cast<size_t>(i)]->isPlaying()) << i;
  EXPECT_FALSE(systems[6]->isPlaying());
  EXPECT_FALSE(w.lm->Celebration->activeSelf());
  EXPECT_TRUE(w.lm->BlockControls->activeSelf());
  EXPECT_FALSE(w.lm->Is_GameStarted);
}

TEST_F(BallFinish, IgnoredUnderAPanelAndForOtherTags) {
  engine::GameObject& other = w.tagged("Dock", "Untagged");
  // The wrong tag is tried before the panel opens; afterwards IsPopup alone would explain why
  // nothing happens.
  w.ballCtl->onTriggerEnter(*other.getComponent<engine::Collider>());
  Game_Manager::Instance().IsPopup = true;
  reach();
  EXPECT_FALSE(w.ballCtl->LevelCom);
  EXPECT_EQ(w.lm->Complete_Sfx->playCount(), 0);
}

// Past the boat the run is won: rolling on into water or onto a blade costs nothing, and the
// completion panel is the only one that opens.
TEST_F(BallFinish, WaterAndBladesAfterTheFinishCostNothing) {
  engine::GameObject& water = w.tagged("Water", "Water");
  engine::GameObject& blade = w.tagged("Blade", "Blade");
  reach();
  for (engine::GameObject* hazard : {&water, &blade}) {
    w.ballCtl->onContactBegin(GameplayContext::contactWith(*hazard, Vec3(0, -2, 5)));
    EXPECT_FALSE(w.ballCtl->isRespawning) << hazard->name;
  }
  EXPECT_EQ(w.lm->Attempt, 0);
  EXPECT_TRUE(w.ball->activeSelf());
  // A failure panel opens about two seconds after its fall, so three seconds are enough for a
  // wrongly counted one to appear.
  w.stepSeconds(3.0f);
  EXPECT_TRUE(w.lm->Panel_LevelComplete->activeSelf());
  EXPECT_FALSE(w.lm->Panel_LevelFailed->activeSelf());
  EXPECT_FALSE(w.lm->WatchAd->activeSelf());
  for (engine::GameObject* heart : {w.lm->Star[0].get(), w.lm->Star[1].get()})
    EXPECT_TRUE(heart->activeSelf()) << heart->name;
}

// The clock of a timed course stops at the boat; a clock that ran out first keeps the boat shut.
TEST(BallFinishClock, TheClockAndTheBoatCannotBothEndTheRun) {
  struct Case {
    float secondsLeft;
    float reachAfter;
    bool completes;
  };
  // In the first case the boat is reached with half a second left on the clock; in the second the
  // clock ran out half a second earlier.
  for (Case c : {Case{1.0f, 0.5f, true}, Case{0.5f, 1.0f, false}}) {
    BallLevel world;
    engine::GameObject& boatHere = world.tagged("Boat", "Boat");
    boatHere.getComponent<engine::BoxCollider>()->isTrigger = true;
    auto& settings = world.lm->GamePlay_Levels[0]->addComponent<Level_Settings>();
    settings.is_TimeBased = true;
    settings.Total_minutes = 0;
    settings.Total_seconds = c.secondsLeft;
    world.lm->LevelSettings = settings;
    world.store().setInt("HowToPlay", 1);
    world.step();
    world.lm->Is_GameStarted = true;
    world.lm->TimeMode();
    world.stepSeconds(c.reachAfter);
    world.ballCtl->onTriggerEnter(*boatHere.getComponent<engine::Collider>());
    // Longer than the half second left in the first case plus the wait of about two seconds before
    // the completion panel, so a clock that had not been stopped would have run out by now.
    world.stepSeconds(4.0f);
    SCOPED_TRACE(c.completes ? "reached in time" : "reached after the clock ran out");
    EXPECT_EQ(world.ballCtl->LevelCom, c.completes);
    EXPECT_EQ(world.lm->Panel_LevelComplete->activeSelf(), c.completes);
    EXPECT_EQ(world.lm->Panel_LevelFailed->activeSelf(), !c.completes);
  }
}
