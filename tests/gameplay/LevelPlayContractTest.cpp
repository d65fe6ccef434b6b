// The ball against a stand-in controller: gameplay needs nothing of the shell but LevelPlay.
#include "gameplay/Ball1.h"
#include "gameplay/LevelPlay.h"
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null argument is recorded as "none", so it shows up as a mismatch in the call list instead of
// crashing the test.
std::string nameOf(const engine::Component* c) { return c ? c->gameObject().name : "none"; }
std::string nameOf(const engine::GameObject* g) { return g ? g->name : "none"; }

// Records what gameplay asks of the controller, in order, and does nothing else.
class RecordingController : public engine::Component, public LevelPlay {
 public:
  // One entry per request, in order of arrival. The name and any argument are folded into one
  // string, so a whole reaction can be compared at once.
  std::vector<std::string> calls;

  // Never clears the slot: its handle alone must empty it when this goes.
  void onCreate() override { setCurrent(*this); }

  void Continue() override { calls.push_back("Continue"); }
  // std::to_string writes six decimals, so a delay of 2 is recorded as "GameOver 2.000000". The
  // expected lists build their text in the same way to match.
  void GameOver(float Delay) override { calls.push_back("GameOver " + std::to_string(Delay)); }
  void LevelComplete(float Delay) override {
    calls.push_back("LevelComplete " + std::to_string(Delay));
  }
  // Records the counter as it stands at the moment of the call. "AttemptStatus 1" after starting
  // from 0 therefore also proves that the counter was raised before the controller was told.
  void AttemptStatus() override { calls.push_back("AttemptStatus " + std::to_string(Attempt)); }
  void EnableObject(engine::GameObject* Obj) override { calls.push_back("show " + nameOf(Obj)); }
  void DisableObject(engine::GameObject* Obj) override { calls.push_back("hide " + nameOf(Obj)); }
  void Play_Audio(engine::AudioSource* Clip) override { calls.push_back("play " + nameOf(Clip)); }
  void play_ClickSound() override { calls.push_back("click"); }
};

// A real ball with a recording controller, and nothing else of a level but the objects the two
// refer to. Plain objects stand in for panels and effects, since only their names matter to the
// record.
struct FakeLevel {
  tiderun::test::SceneTestContext ctx;
  RecordingController* play = nullptr;
  engine::GameObject* ball = nullptr;
  Ball1* ballCtl = nullptr;

  FakeLevel() {
    engine::Engine& e = ctx.engine();
    play = &e.createObject("Controller").addComponent<RecordingController>();
    play->WatchAd = e.createObject("WatchAd");
    play->BlockControls = e.createObject("BlockControls");
    play->Celebration = e.createObject("Celebration");
    play->Panel_Controls = e.createObject("Panel_Controls");
    ball = &e.createObject("Ball");
    ball->tag = "Player";
    ball->addComponent<engine::Rigidbody>().useGravity = false;
    ball->addComponent<engine::SphereCollider>();
    ballCtl = &ball->addComponent<Ball1>();
    ballCtl->WaterSplash = e.createObject("Splash");
    ballCtl->BallParts = e.createObject("Parts");
    // The first frame runs only once every slot above is filled, so start-up code finds the
    // controller and its objects in place.
    ctx.step();
    // The reactions are expected to lower this flag, so it has to be up before the contact for the
    // check to mean anything.
    play->Is_GameStarted = true;
  }

  // The object is named after its tag. All partners share one spot, which is enough here because
  // each test makes just one.
  engine::GameObject& partner(const std::string& tag) {
    engine::GameObject& g = ctx.engine().createObject(tag);
    g.tag = tag;
    g.transform().setPosition(engine::Vec3(0, -500, 0));
    g.addComponent<engine::BoxCollider>();
    return g;
  }
};

// One contact: the tag touched, the attempt counter before and after, and the exact requests
// expected in order.
struct ReactionCase {
  const char* tag;
  int attemptBefore;
  int attemptAfter;
  std::vector<std::string> calls;
};

// With fewer than two attempts used, a hazard continues the game and raises the counter. At two it
// ends the game instead and leaves the counter alone. The boat completes the level without
// touching the counter.
TEST(LevelPlayContract, BallReactionsAskTheControllerForTheseStepsInOrder) {
  const std::vector<ReactionCase> cases = {
      {"Water", 0, 1, {"Continue", "show BlockControls", "AttemptStatus 1"}},
      {"Blade", 1, 2, {"Continue", "show BlockControls", "AttemptStatus 2"}},
      {"Water",
       2,
       2,
       {"show WatchAd", "GameOver " + std::to_string(2.0f), "show BlockControls",
        "AttemptStatus 2"}},
      {"Boat",
       0,
       0,
       {"LevelComplete " + std::to_string(2.0f), "show Celebration", "hide Panel_Controls"}},
  };
  for (const ReactionCase& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " at attempt " + std::to_string(c.attemptBefore));
    // A new level for each case starts with an empty call list and an unused ball.
    FakeLevel level;
    level.play->Attempt = c.attemptBefore;
    engine::GameObject& other = level.partner(c.tag);
    // The boat is reached through a trigger and the hazards through a solid contact, so each case
    // goes in by its own handler.
    if (std::string(c.tag) == "Boat") {
      level.ballCtl->onTriggerEnter(*other.getComponent<engine::Collider>());
    } else {
      engine::Collision hit;
      hit.gameObject = &other;
      hit.collider = other.getComponent<engine::Collider>();
      hit.contacts.push_back({engine::Vec3(1, -1, 2), engine::Vec3(0, 1, 0), 0});
      level.ballCtl->onContactBegin(hit);
    }
    EXPECT_EQ(level.play->calls, c.calls);
    EXPECT_EQ(level.play->Attempt, c.attemptAfter);
    EXPECT_FALSE(level.play->Is_GameStarted);
    // A respawn is expected exactly when an attempt was used up: true for Water going from 0 to 1,
    // false for Water staying at 2 and for Boat.
    EXPECT_EQ(level.play->ReSpawn, c.attemptAfter > c.attemptBefore);
  }
}

TEST(LevelPlayContract, TheSlotEmptiesWhenTheControllerIsDestroyed) {
  FakeLevel level;
  ASSERT_EQ(LevelPlay::current(), level.play);
  level.ctx.engine().destroy(level.play->gameObject());
  // The slot is read after a frame has passed, which lets the destruction take effect.
  level.ctx.step();
  EXPECT_EQ(LevelPlay::current(), nullptr);

  // The ball then carries on alone: it says so and reacts to nothing.
  engine::LogCapture log;
  engine::GameObject& water = level.partner("Water");
  engine::Collision hit;
  // Collider and contact points are left unset, as the ball is expected to stop before it needs
  // them.
  hit.gameObject = &water;
  level.ballCtl->onContactBegin(hit);
  EXPECT_EQ(log.count("Ball1 on Ball: no LevelManager in the scene"), 1u);
  EXPECT_FALSE(level.ballCtl->isRespawning);
  EXPECT_TRUE(level.ball->activeSelf());
}

}  // namespace
