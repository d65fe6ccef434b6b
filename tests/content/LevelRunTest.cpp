// A whole level played headless, as a player would: countdown, rolling forward, the checkpoint, the
// boat, the completion panel and the keys it writes.
#include "gameplay/CheckPointController.h"
#include "gameplay/Game_Manager.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

using tiderun::test::SceneTestContext;

namespace {

struct LevelRun {
  SceneTestContext ctx{SceneTestContext::fixtureDirectory()};
  LevelManager* lm = nullptr;

  explicit LevelRun(bool tutorialDone) {
    if (tutorialDone) ctx.engine().store().setInt("HowToPlay", 1);
    EXPECT_TRUE(ctx.loadFile("scenes/straight_level.json"));
    lm = ctx.component<LevelManager>("Controller");
  }
  bool shown(std::string_view path) {
    engine::GameObject* g = ctx.object(path);
    return g && g->activeInHierarchy();
  }
  // Steps until the predicate holds; false after `seconds` of play.
  template <class Pred>
  bool runUntil(Pred pred, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / SceneTestContext::kFrame); ++i) {
      if (pred()) return true;
      ctx.step();
    }
    return pred();
  }
};

}  // namespace

TEST(LevelRun, FromCountdownToCompletion) {
  LevelRun run(true);
  ASSERT_NE(run.lm, nullptr);
  engine::KeyValueStore& store = run.ctx.engine().store();

  // Three countdown pictures: no control for three seconds.
  run.ctx.engine().input().setAxis("Vertical", 1);
  run.ctx.step(100);
  EXPECT_FALSE(run.lm->Is_GameStarted);
  EXPECT_NEAR(run.ctx.object("Ball")->transform().position().z, 0, 0.05) << "the ball waits";
  ASSERT_TRUE(run.runUntil([&] { return run.lm->Is_GameStarted; }, 2));
  EXPECT_FALSE(run.shown("Canvas/Block"));

  // Rolling forward passes the flag and reaches the boat.
  ASSERT_TRUE(run.runUntil([&] { return run.shown("Celebration"); }, 15))
      << "ball at z=" << run.ctx.object("Ball")->transform().position().z;
  auto* checkpoints = run.ctx.component<CheckPointController>("CheckPoints");
  EXPECT_EQ(checkpoints->lastCheckPoint.get(), run.ctx.object("Levels_Container/Level1/Flag"));
  EXPECT_FALSE(run.lm->Is_GameStarted);

  // Two seconds later: the completion panel and its keys.
  ASSERT_TRUE(run.runUntil([&] { return run.shown("Canvas/Complete"); }, 2.5f));
  EXPECT_EQ(store.getInt("MyBalance"), 25);
  EXPECT_EQ(store.getInt("Unlocked_Level1"), 1);
  EXPECT_EQ(store.getInt("MySelected_Level"), 1);
  EXPECT_EQ(store.getInt("Star0"), 3) << "stars are filed under the level just played";
  EXPECT_EQ(store.getInt("Star1"), 0);
  EXPECT_TRUE(run.shown("Canvas/Complete/star3"));
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
}

// The tutorial key turns 1 seven seconds into the first play, so a completion after that is an
// ordinary one.
TEST(LevelRun, FirstPlayShowsTheTutorialThenPlaysOn) {
  LevelRun run(false);
  engine::KeyValueStore& store = run.ctx.engine().store();
  ASSERT_TRUE(run.runUntil([&] { return run.shown("Canvas/Tutorial"); }, 4));
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  run.ctx.engine().input().setAxis("Vertical", 1);
  run.ctx.step(100);
  EXPECT_FALSE(run.shown("Celebration")) << "the boat does nothing while the tutorial covers play";
  run.lm->Tutorial_Ok();
  ASSERT_TRUE(run.runUntil([&] { return run.shown("Canvas/Complete"); }, 15));
  EXPECT_EQ(store.getInt("HowToPlay"), 1);
  EXPECT_EQ(store.getInt("MySelected_Level"), 1);
  EXPECT_EQ(store.getInt("Unlocked_Level1"), 1);
  EXPECT_EQ(store.getInt("MyBalance"), 25);
}
