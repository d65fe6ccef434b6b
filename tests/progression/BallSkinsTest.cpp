/*
 * Runs the ball selection screen in a small scene built from JSON and checks stored keys, the
 * random and single modes, unlocking by rewarded video and the hand-over of materials to gameplay.
 * Each test builds a SkinScreen, which seeds the key-value store, loads the scene and steps until
 * the tiles and the screen have started. The test then calls the screen's handlers directly and
 * reads the outcome from the store, the scene objects and the recorders. A scripted provider lets
 * the test choose when a video succeeds or fails, and work put off to a later frame shows only
 * after a step.
 */
#include "gameplay/GameManager.h"
#include "platform/device/Device.h"
#include "platform/store/KeyValueStore.h"
#include "progression/BallUnlockController.h"
#include "progression/BallUnlockScript.h"
#include "services/AnalyticsReporter.h"
#include "tests/progression/ProgressionWorld.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace progression_test;

namespace {

struct Tile {
  const char* name;
  bool locked;
  const char* material;
};

// The name feeds both the key and the paths: tile A gets the prefName "BallA" and paths such as
// "Tiles/A/TickBox", so the object must hang under a root object called Tiles. The text goes in
// unescaped, so a name must not contain quotes or backslashes.
std::string tileJson(const Tile& t) {
  const std::string n = t.name;
  return R"({"name": ")" + n +
         R"(", "components": [{"type": "BallUnlockScript", "prefName": "Ball)" + n +
         R"(", "locked": )" + (t.locked ? "true" : "false") + R"(, "videoAdsIcon": "Tiles/)" + n +
         R"(/Video", "tickBox": "Tiles/)" + n + R"(/TickBox", "tick": "Tiles/)" + n +
         R"(/TickBox/Tick", "attachedMaterial": "materials/)" + t.material +
         R"("}], "children": [{"name": "Video"}, {"name": "TickBox", "children": [{"name": "Tick"}]}]})";
}

// Tiles A and B owned from the start, C and D locked.
struct SkinScreen {
  World w;
  ScriptedVideo video;
  BallUnlockController* screen = nullptr;

  // The callback has to fill the store before the scene loads, because the tiles look at their
  // keys when they start.
  explicit SkinScreen(const std::function<void(engine::KeyValueStore&)>& stored = {}) {
    if (stored) stored(w.eng().store());
    std::string tiles, refs;
    for (const Tile& t : {Tile{"A", false, "ball_blue"}, Tile{"B", false, "ball_green"},
                          Tile{"C", true, "ball_pink"}, Tile{"D", true, "ball_default"}}) {
      // Both strings are empty only for tile A, so the comma goes before B, C and D. The refs
      // prefix also carries the opening quote, which gives "Tiles/A", "Tiles/B" and so on.
      tiles += (tiles.empty() ? "" : ", ") + tileJson(t);
      refs += (refs.empty() ? "\"Tiles/" : ", \"Tiles/") + std::string(t.name) + "\"";
    }
    EXPECT_TRUE(w.ctx.loadText(R"({"name": "Skins", "objects": [
      {"name": "Controller", "components": [{"type": "LevelManager"}]},
      {"name": "Screen", "components": [{"type": "BallUnlockController", "allBalls": [)" +
                               refs + R"(], "selectRandomTick": "RandomTick",
        "videoPopUpPanel": "VideoPopUp", "NoInternetAvailable": "NoInternet"}]},
      {"name": "RandomTick", "active": false},
      {"name": "VideoPopUp", "active": false},
      {"name": "NoInternet", "active": false},
      {"name": "Tiles", "children": [)" +
                               tiles + R"(]}]})"));
    screen = w.ctx.component<BallUnlockController>("Screen");
    // The provider is set through a static call and points at a member of this object, so every
    // SkinScreen has to register its own.
    AdCommands::setRewardedVideoProvider(&video);
    w.stepSeconds(0.3f);  // the tiles start, then the screen sorts them
  }
  engine::KeyValueStore& store() { return w.eng().store(); }
  BallUnlockScript& tile(const char* n) {
    return *w.ctx.component<BallUnlockScript>(std::string("Tiles/") + n);
  }
  engine::GameObject* object(const char* n) { return w.at(std::string("Tiles/") + n); }
  // One letter per tile: "T" owned and ticked, "o" owned without tick, "v" locked with its badge.
  std::string ticks() {
    std::string s;
    for (const char* n : {"A", "B", "C", "D"}) {
      const std::string p = std::string("Tiles/") + n;
      const bool box = w.shown(p + "/TickBox"), tick = w.shown(p + "/TickBox/Tick"),
                 badge = w.shown(p + "/Video");
      // A letter is given only when the lock flag and the visible parts agree. A locked tile that
      // still shows its tick box becomes '?', and its position in the string tells which tile is
      // wrong.
      if (!tile(n).locked && box && tick && !badge) {
        s += 'T';
      } else if (!tile(n).locked && box && !tick && !badge) {
        s += 'o';
      } else if (tile(n).locked && !box && badge) {
        s += 'v';
      } else {
        s += '?';
      }
    }
    return s;
  }
  std::vector<std::string> materials() const {
    std::vector<std::string> out;
    // A null material becomes an empty string, so it still counts in the comparison and shows its
    // place.
    for (const auto& m : GameManager::Instance().materialsToApply) out.push_back(m ? m->name : "");
    return out;
  }
};

}  // namespace

TEST(BallSkins, FirstStartCreatesEveryTilesKeysAndTheRandomMode) {
  SkinScreen s;
  EXPECT_EQ(s.store().getInt("selectRandom"), 1);
  EXPECT_TRUE(s.w.shown("RandomTick"));
  for (const char* owned : {"BallA", "BallB"}) {
    EXPECT_EQ(s.store().getInt(owned), 1) << owned;
    EXPECT_EQ(s.store().getInt(std::string(owned) + "Selected"), 1) << owned;
  }
  for (const char* locked : {"BallC", "BallD"}) {
    // Reading 0 alone might not tell a stored zero from an absent key, hence the separate check
    // that the key exists.
    EXPECT_TRUE(s.store().hasKey(locked)) << locked;
    EXPECT_EQ(s.store().getInt(locked), 0) << locked;
    EXPECT_EQ(s.store().getInt(std::string(locked) + "Selected"), 0) << locked;
  }
  EXPECT_EQ(s.ticks(), "TTvv");
  EXPECT_EQ(s.screen->unLockedBalls.size(), 2u);
  EXPECT_EQ(s.screen->lockedBalls.size(), 2u);
}

TEST(BallSkins, StoredKeysDecideOverTheScene) {
  SkinScreen s([](engine::KeyValueStore& store) {
    store.setInt("selectRandom", 0);
    store.setInt("BallA", 0);  // owned in the scene, locked in the store
    store.setInt("BallASelected", 0);
    store.setInt("BallC", 1);  // locked in the scene, owned without selection in the store
    store.setInt("BallCSelected", 0);
  });
  EXPECT_FALSE(s.screen->selectRandom);
  EXPECT_FALSE(s.w.shown("RandomTick"));
  // A and C follow the store against the scene, giving 'v' and 'o'. B and D have no stored keys
  // and fall back to the scene: B is owned and ticked, D is locked.
  EXPECT_EQ(s.ticks(), "vTov");
}

TEST(BallSkins, SingleModeKeepsOneTickAndTapsMoveIt) {
  SkinScreen s([](engine::KeyValueStore& store) {
    // A third owned and ticked skin gives single mode more than one tick to clear.
    store.setInt("BallC", 1);
    store.setInt("BallCSelected", 1);
  });
  engine::LogCapture log;
  EXPECT_EQ(s.ticks(), "TTTv");
  s.screen->ClickedButton(s.object("B"));
  EXPECT_EQ(s.ticks(), "TTTv") << "a tap in random mode changes nothing";

  s.screen->SelectAllRandom();
  EXPECT_TRUE(log.contains("Executing in Single"));
  EXPECT_EQ(s.store().getInt("selectRandom"), 0);
  EXPECT_FALSE(s.w.shown("RandomTick"));
  EXPECT_EQ(s.ticks(), "Toov") << "the first owned skin stays";

  s.screen->ClickedButton(s.object("B"));
  EXPECT_EQ(s.ticks(), "oTov");
  s.screen->ClickedButton(s.object("D"));
  EXPECT_EQ(s.ticks(), "oTov") << "a locked skin cannot be picked";

  s.screen->SelectAllRandom();
  EXPECT_EQ(s.store().getInt("selectRandom"), 1);
  // Going back to random ticks every owned skin again, whatever was picked in single mode.
  EXPECT_EQ(s.ticks(), "TTTv");
  // Three taps on tiles and two mode switches make five, so the two taps that changed nothing are
  // counted too.
  EXPECT_EQ(s.w.eng().device().vibrations().size(), 5u) << "every press gives the click feedback";
}

TEST(BallSkins, AWatchedVideoUnlocksTheChosenSkinAtTheEndOfTheFrame) {
  for (bool single : {true, false}) {
    // A new world for each pass keeps the D unlocked in the first one from leaking into the
    // second.
    SkinScreen s;
    if (single) s.screen->SelectAllRandom();
    // The handler takes the tile's Video badge, not the tile itself. The locked list holds C at 0
    // and D at 1, hence the index checked below.
    s.screen->UnlockBall(s.w.at("Tiles/D/Video"));
    EXPECT_TRUE(s.w.shown("VideoPopUp"));
    EXPECT_EQ(s.screen->unlockBallNoForTests(), 1) << "D is the second locked skin";
    s.screen->ShowVideoAdNow();
    ASSERT_EQ(s.video.requests, 1);
    s.w.step(3);
    EXPECT_EQ(s.ticks(), single ? "Tovv" : "TTvv") << "nothing before the reward";

    s.video.succeed();
    EXPECT_FALSE(s.w.shown("VideoPopUp"));
    EXPECT_TRUE(s.tile("D").locked) << "the unlock waits for the end of the frame";
    s.w.step();
    // In single mode the new skin takes the only tick from A; in random mode D's tick is added to
    // those of A and B.
    EXPECT_EQ(s.ticks(), single ? "oovT" : "TTvT");
    EXPECT_EQ(s.store().getInt("BallD"), 1);
    // The unlocked skin goes to the end of the owned list and leaves the locked one, which shrinks
    // from two to one.
    EXPECT_EQ(s.screen->unLockedBalls.back().get(), &s.tile("D"));
    EXPECT_EQ(s.screen->lockedBalls.size(), 1u);
    ASSERT_FALSE(tiderun::test::analyticsReports().empty());
    EXPECT_EQ(tiderun::test::analyticsReports().back().event, "RewardedAdShown");
  }
}

TEST(BallSkins, AFailedOrAbandonedVideoLeavesTheSkinLocked) {
  {
    SkinScreen s;
    s.screen->UnlockBall(s.w.at("Tiles/C/Video"));
    s.screen->ShowVideoAdNow();
    s.video.fail();
    EXPECT_TRUE(s.w.shown("NoInternet"));
    EXPECT_TRUE(s.w.shown("VideoPopUp")) << "the question stays open";
    // The two steps bracket the moment the notice hides: it is still up after 1.9 seconds and gone
    // after 2.1.
    s.w.stepSeconds(1.9f);
    EXPECT_TRUE(s.w.shown("NoInternet"));
    s.w.stepSeconds(0.2f);
    EXPECT_FALSE(s.w.shown("NoInternet"));
    EXPECT_EQ(s.ticks(), "TTvv");
  }
  {
    // No ad manager at all: no video can be shown, and the player is told so.
    SkinScreen s;
    AdCommands::setRewardedVideoProvider(nullptr);
    s.screen->UnlockBall(s.w.at("Tiles/C/Video"));
    s.screen->ShowVideoAdNow();
    EXPECT_TRUE(s.w.shown("NoInternet"));
    EXPECT_TRUE(s.w.shown("VideoPopUp"));
    s.w.stepSeconds(2.1f);
    EXPECT_FALSE(s.w.shown("NoInternet"));
    EXPECT_EQ(s.ticks(), "TTvv");
  }
  {
    // Closed before the reward: neither action runs.
    SkinScreen s;
    s.screen->UnlockBall(s.w.at("Tiles/C/Video"));
    s.screen->ShowVideoAdNow();
    s.w.stepSeconds(3);
    EXPECT_TRUE(s.w.shown("VideoPopUp"));
    EXPECT_FALSE(s.w.shown("NoInternet"));
    EXPECT_EQ(s.ticks(), "TTvv");
  }
  {
    // The screen is gone by the time the video ends.
    SkinScreen s;
    s.screen->UnlockBall(s.w.at("Tiles/C/Video"));
    s.screen->ShowVideoAdNow();
    s.screen->BackButtonCalled();
    // The scene changes during this step. From here on s.screen and the tiles must not be used,
    // which is why the final check reads the store.
    s.w.step();
    ASSERT_EQ(s.w.eng().activeSceneIndex(), 0);
    s.video.succeed();
    s.w.step();
    EXPECT_EQ(s.store().getInt("BallC"), 0);
  }
}

TEST(BallSkins, NextHandsTheChosenMaterialsToGameplayAndLoadsIt) {
  {
    SkinScreen s;
    s.screen->UnlockBall(s.w.at("Tiles/D/Video"));
    s.screen->ShowVideoAdNow();
    s.video.succeed();
    s.w.step();
    s.screen->NextButtonClick();
    // The order follows the owned list: A and B from the start, then D, which was appended when it
    // was unlocked.
    EXPECT_EQ(s.materials(), (std::vector<std::string>{"ball_blue", "ball_green", "ball_default"}));
    EXPECT_EQ(tiderun::test::analyticsReports().back().event, "RandomBallSelected");
    // The materials are already readable before this step, while the gameplay scene becomes active
    // only with it.
    s.w.step();
    EXPECT_EQ(s.w.eng().activeSceneIndex(), 1);
  }
  {
    SkinScreen s;
    engine::LogCapture log;
    s.screen->SelectAllRandom();
    // Single mode starts with A ticked, so picking B proves that the tap decides the material and
    // not the default.
    s.screen->ClickedButton(s.object("B"));
    s.screen->NextButtonClick();
    EXPECT_EQ(s.materials(), (std::vector<std::string>{"ball_green"}));
    EXPECT_TRUE(log.contains("Material Name ball_green"));
    EXPECT_EQ(tiderun::test::analyticsReports().back().event, "BallSelected");
    EXPECT_EQ(tiderun::test::analyticsReports().back().value, "0");
  }
}
