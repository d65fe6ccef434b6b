/*
 * Tests what contacts and triggers do to the level, and how short-lived objects such as particle
 * pieces, hints and fades disappear. Most tests build a BallLevel, call the handler under test
 * directly, and read the outcome off the controller, the checkpoints or the object itself. Frames
 * are stepped in between where a result is due only later, such as a removal or a timed hide.
 */
#include "gameplay/BallParticle.h"
#include "gameplay/ChaseCamera.h"
#include "gameplay/CollisionHandler.h"
#include "gameplay/FadeControl.h"
#include "gameplay/GameManager.h"
#include "gameplay/self_Destruct.h"
#include "tests/gameplay/GameplayContext.h"

#include <gtest/gtest.h>

using engine::Vec3;
using gameplay_test::BallLevel;
using gameplay_test::GameplayContext;

namespace {

struct CheckpointFixture : ::testing::Test {
  BallLevel w;
  CheckPoint* makeCheckpoint(const std::string& name, Vec3 pos) {
    engine::GameObject& g = w.add(name);
    g.transform().setPosition(pos);
    g.addComponent<engine::BoxCollider>().isTrigger = true;
    // The marker must be the first child, since the tests read it back as child(0).
    w.add(name + "Marker", &g.transform());
    auto& cp = g.addComponent<CheckPoint>();
    // The level's builders know nothing of checkpoints made here, so each one is linked by hand.
    cp.checkPointControl = *w.checkpoints;
    return &cp;
  }
  // BallLevel presets "Start" as the last checkpoint. Emptying the slot makes the next one touched
  // the first, which is the silent one.
  void SetUp() override { w.checkpoints->lastCheckPoint.reset(); }
};

}  // namespace

TEST_F(CheckpointFixture, FirstIsSilentLaterOnesPlayTheSoundEachFiresOnce) {
  CheckPoint* a = makeCheckpoint("A", Vec3(0, 0, 5));
  CheckPoint* b = makeCheckpoint("B", Vec3(0, 0, 10));
  w.step();

  a->onTriggerEnter(*w.sphere);
  EXPECT_EQ(w.checkpoints->lastCheckPoint.get(), &a->gameObject());
  EXPECT_EQ(w.lm->Checkpoint_Sfx->playCount(), 0);
  EXPECT_FALSE(a->transform().child(0)->gameObject().activeSelf());
  w.step();
  // The collider is looked for only after a frame has passed. With it gone, the checkpoint cannot
  // be triggered a second time.
  EXPECT_EQ(a->gameObject().getComponent<engine::Collider>(), nullptr);

  b->onTriggerEnter(*w.sphere);
  EXPECT_EQ(w.checkpoints->lastCheckPoint.get(), &b->gameObject());
  EXPECT_EQ(w.lm->Checkpoint_Sfx->playCount(), 1);
}

TEST_F(CheckpointFixture, SoundOffStaysQuiet) {
  // In the store, 1 under "Sound" means the sound is off.
  w.store().setInt("Sound", 1);
  // With "Start" put back, the checkpoint below is not the first, so the silence can come only
  // from the setting.
  w.checkpoints->lastCheckPoint = *w.start;
  CheckPoint* a = makeCheckpoint("A", Vec3(0, 0, 5));
  a->onTriggerEnter(*w.sphere);
  EXPECT_EQ(w.lm->Checkpoint_Sfx->playCount(), 0);
  EXPECT_EQ(w.checkpoints->lastCheckPoint.get(), &a->gameObject());
}

TEST_F(CheckpointFixture, OnlyThePlayerActivatesIt) {
  CheckPoint* a = makeCheckpoint("A", Vec3(0, 0, 5));
  engine::GameObject& crate = w.tagged("Crate", "Untagged");
  a->onTriggerEnter(*crate.getComponent<engine::Collider>());
  // Gives a late removal its chance to happen, so a collider that is still there proves the crate
  // was ignored.
  w.step();
  EXPECT_FALSE(w.checkpoints->lastCheckPoint);
  EXPECT_NE(a->gameObject().getComponent<engine::Collider>(), nullptr);
  EXPECT_TRUE(a->transform().child(0)->gameObject().activeSelf());
}

// The handler sits on its own "SimpleBall" object, apart from the ball that BallLevel makes. Each
// test touches it with a tagged partner and reads what became of the body, the camera and the
// controller.
class CollisionHandlerTest : public ::testing::Test {
 protected:
  BallLevel w;
  engine::GameObject* body = nullptr;
  CollisionHandler* handler = nullptr;
  ChaseCamera* chase = nullptr;
  engine::GameObject* splash = nullptr;

  void SetUp() override {
    body = &w.add("SimpleBall");
    handler = &body->addComponent<CollisionHandler>();
    splash = &w.add("Splash");
    handler->WaterSplash = *splash;
    chase = &w.add<ChaseCamera>("Rig");
    chase->playerCar = body->transform();
    w.lm->FollowCamera = *chase;
    w.lm->Is_GameStarted = true;
    // Everything is wired before the first frame runs, so start-up code sees the finished setup.
    w.step();
  }
  void touch(const std::string& tag) {
    engine::GameObject& other = w.tagged(tag + "Obj", tag);
    handler->onContactBegin(GameplayContext::contactWith(other, Vec3(2, 0, 1)));
  }
  // Counts by name, so the template itself is one of them: a result of 2 means exactly one copy
  // was made.
  size_t splashes() const {
    size_t n = 0;
    for (auto& o : w.engine().objects()) n += o->name == "Splash" ? 1 : 0;
    return n;
  }
};

TEST_F(CollisionHandlerTest, BoatCompletesAndFreezesTheCamera) {
  touch("Boat");
  EXPECT_EQ(w.lm->Complete_Sfx->playCount(), 1);
  EXPECT_FALSE(chase->playerCar);
  EXPECT_FALSE(w.lm->Is_GameStarted);
  EXPECT_TRUE(w.lm->BlockControls->activeSelf());
  EXPECT_TRUE(body->activeSelf());
}

TEST_F(CollisionHandlerTest, WaterFailsAtOnceHidesAndSplashes) {
  touch("Water");
  EXPECT_EQ(w.lm->Fail_Sfx->playCount(), 1);
  EXPECT_EQ(splashes(), 2u);
  EXPECT_FALSE(chase->playerCar);
  EXPECT_FALSE(body->activeSelf());
  // The failure sound is immediate but the panel follows after a delay, so a little over two
  // seconds pass before it is checked.
  w.stepSeconds(2.1f);
  EXPECT_TRUE(w.lm->Panel_LevelFailed->activeSelf());
  EXPECT_EQ(w.lm->Attempt, 0);  // no respawn allowance here
}

TEST_F(CollisionHandlerTest, BladeDestroysTheObject) {
  // The handle reads as empty once the object is destroyed, while the plain `body` pointer would
  // be left dangling.
  engine::Ref<engine::GameObject> ref(*body);
  touch("Blade");
  EXPECT_EQ(splashes(), 2u);
  w.step();
  EXPECT_FALSE(ref);
}

TEST_F(CollisionHandlerTest, MoveableCarriesAndContactsTrackInAir) {
  engine::GameObject& platform = w.tagged("Platform", "Moveable");
  handler->onContactBegin(GameplayContext::contactWith(platform, Vec3(0)));
  EXPECT_EQ(body->transform().parent(), &platform.transform());
  // Ending the contact raises InAir and a later stay lowers it again, so the order of these calls
  // shows the flag move both ways.
  handler->onContactEnd(GameplayContext::contactWith(platform, Vec3(0)));
  EXPECT_TRUE(w.lm->InAir);
  handler->onContactStay(GameplayContext::contactWith(platform, Vec3(0)));
  EXPECT_FALSE(w.lm->InAir);
  EXPECT_EQ(w.lm->Fail_Sfx->playCount(), 0);
}

TEST(BallParticleTest, PiecesTakeTheFirstMaterialAndTheCloneGoesAfterTwoSeconds) {
  BallLevel w;
  auto first = std::make_shared<engine::Material>();
  auto second = std::make_shared<engine::Material>();
  GameManager::Instance().materialsToApply = {first, second};
  engine::GameObject& templ = w.add("PartsTemplate");
  templ.setActive(false);
  for (int i = 0; i < 3; ++i) {
    auto& r = w.add<engine::MeshRenderer>("Piece", &templ.transform());
    // Pieces start with the second material, so finding the first one later proves that it was
    // applied.
    r.setMaterial(second);
  }
  templ.addComponent<BallParticle>();
  engine::GameObject& clone =
      w.engine().instantiate(templ, Vec3(0, 1, 0), engine::math::identity());
  clone.setActive(true);
  engine::Ref<engine::GameObject> ref(clone);
  w.step();
  for (engine::Transform* piece : clone.transform().children()) {
    EXPECT_EQ(piece->gameObject().getComponent<engine::MeshRenderer>()->material(), first);
  }
  // One frame and 1.9 seconds make about 1.92, just short of the two seconds. The next 0.2 takes
  // the clone past them.
  w.stepSeconds(1.9f);
  EXPECT_TRUE(ref);
  w.stepSeconds(0.2f);
  EXPECT_FALSE(ref);
}

TEST(SelfDestructTest, HidesAfterHalfASecondOnTheFirstPlayAtOnceLater) {
  struct Case {
    int howToPlay;
    float hiddenAfter;
  };
  // A stored 0 is the first play and hides after half a second; a stored 1 hides at once. Each
  // case gets a fresh level, so no hint or setting carries over.
  for (Case c : {Case{0, 0.5f}, Case{1, 0.0f}}) {
    BallLevel w;
    w.store().setInt("HowToPlay", c.howToPlay);
    engine::GameObject& hint = w.add("Hint");
    auto& sd = hint.addComponent<self_Destruct>();
    w.step();
    sd.ActiveFalse();
    if (c.hiddenAfter > 0) {
      // Looks on both sides of the limit: still shown at 0.45 seconds, hidden by 0.55.
      w.stepSeconds(c.hiddenAfter - 0.05f);
      EXPECT_TRUE(hint.activeSelf());
      w.stepSeconds(0.1f);
    }
    EXPECT_FALSE(hint.activeSelf()) << c.howToPlay;
  }
}

TEST(FadeControlTest, BothOperationsHideTheObject) {
  BallLevel w;
  engine::GameObject& a = w.add("FadeA");
  engine::GameObject& b = w.add("FadeB");
  // No frame is stepped after either call, so both must hide the object before they return.
  a.addComponent<FadeControl>().DisableMe();
  b.addComponent<FadeControl>().FadeOutTasks();
  EXPECT_FALSE(a.activeSelf());
  EXPECT_FALSE(b.activeSelf());
}
