/*
 * Checks what follows the end of a run: completing a level, the rewards and time records, falling
 * and respawning, the rewarded video, and stepping between levels. Outcome places a LevelManager
 * in a chosen level with its panels and labels, and RespawnWorld adds a ball, a checkpoint and the
 * attempt stars. The tests call the manager's methods directly and compare the key-value store,
 * the manager's fields, the panels and the recorded platform calls. Delayed effects are checked
 * shortly before and shortly after they are due.
 */
#include "gameplay/Ball1.h"
#include "platform/physics/Physics.h"
#include "tests/shell/ShellContext.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace shell_test;

namespace {

// A controller in the middle of level `level` of `count`, with the outcome panels and labels.
struct Outcome {
  ShellContext w;
  std::vector<engine::Ref<engine::GameObject>> levels;
  engine::GameObject* complete = nullptr;
  engine::GameObject* gameComplete = nullptr;
  engine::GameObject* failed = nullptr;
  engine::GameObject* star1 = nullptr;
  engine::GameObject* star2 = nullptr;
  engine::GameObject* star3 = nullptr;
  engine::Text* previous = nullptr;
  engine::Text* current = nullptr;
  LevelManager* lm = nullptr;

  // The stored keys are written before the controller is created, and extra runs after the
  // defaults so that it can override them. No step is taken here; a test that depends on frames
  // steps the context itself.
  Outcome(int level, int count, int howToPlay = 1,
          const std::function<void(LevelManager&)>& extra = {}) {
    w.store().setInt("HowToPlay", howToPlay);
    w.store().setInt("MySelected_Level", level);
    levels = w.objects("Level", count);
    complete = &w.hidden("Complete");
    gameComplete = &w.hidden("GameComplete");
    failed = &w.hidden("Failed");
    star1 = &w.hidden("star1");
    star2 = &w.hidden("star2");
    star3 = &w.hidden("star3");
    previous = &w.add<engine::Text>("Previous");
    current = &w.add<engine::Text>("Current");
    lm = &w.controller([&](LevelManager& m) {
      m.GamePlay_Levels = levels;
      m.Panel_LevelComplete = complete;
      m.Panel_GameComplete = gameComplete;
      m.Panel_LevelFailed = failed;
      m.star1 = star1;
      m.star2 = star2;
      m.star3 = star3;
      m.PreviousTime = previous;
      m.CurrentTime = current;
      if (extra) extra(m);
    });
  }
  engine::KeyValueStore& store() { return w.store(); }
};

TEST(Completion, PaysUnlocksAndSelectsTheNextLevel) {
  Outcome o(3, 10, 1, [](LevelManager& m) { m.CalculateStars = true; });
  // Stored after the controller was set up, so the payout must start from the stored balance: 100
  // + 25 = 125.
  o.store().setInt("MyBalance", 100);
  o.lm->LevelComplete();
  EXPECT_EQ(o.store().getInt("MyBalance"), 125);
  EXPECT_EQ(o.lm->MyBalance, 125);
  EXPECT_EQ(o.store().getInt("Unlocked_Level4"), 1);
  EXPECT_EQ(o.store().getInt("MySelected_Level"), 4);
  // The store already points at level 4 while the field still names the level just played. The
  // star and time keys depend on this: they must end in 3, not 4.
  EXPECT_EQ(o.lm->MySelected_Level, 3);
  EXPECT_TRUE(o.complete->activeSelf());
  EXPECT_FALSE(o.gameComplete->activeSelf());
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  // Stars and time belong to the level just played.
  EXPECT_TRUE(o.star3->activeSelf());
  EXPECT_EQ(o.store().getInt("Star3"), 3);
  EXPECT_FALSE(o.store().hasKey("Star4"));
  EXPECT_TRUE(o.store().hasKey("Seconds3"));
  EXPECT_FALSE(o.store().hasKey("Seconds4"));
  EXPECT_EQ(ShellContext::recorded("ShowBanner"), 1u);
  EXPECT_EQ(ShellContext::recorded("Success"), 1u);
  EXPECT_EQ(o.w.device().vibrations().size(), 1u);
  // Completing the same level again must be ignored, so the count of success reports stays at 1.
  o.lm->LevelComplete();
  EXPECT_EQ(ShellContext::recorded("Success"), 1u);
}

TEST(Completion, ArrivesTwoSecondsAfterTheFinishWithItsSound) {
  Outcome o(0, 5);
  auto& sfx = o.w.add<engine::AudioSource>("CompleteSfx");
  o.lm->Complete_Sfx = &sfx;
  o.w.step();
  // The argument is the delay in seconds before the panel. The sound does not wait for it, and so
  // it is checked before time advances.
  o.lm->LevelComplete(2);
  EXPECT_EQ(sfx.playCount(), 1);
  o.w.stepSeconds(1.9f);
  EXPECT_FALSE(o.complete->activeSelf());
  o.w.stepSeconds(0.2f);
  EXPECT_TRUE(o.complete->activeSelf());
}

struct LastLevelCase {
  const char* name;
  bool endless;
  bool expectGameComplete;
};

class LastLevel : public ::testing::TestWithParam<LastLevelCase> {};

// Level 9 is the last of ten. Normal mode shows the game-complete panel and keeps level 9
// selected. Endless mode shows the ordinary panel and raises the display number from 6 to 7.
TEST_P(LastLevel, NormalStaysEndlessPicksAnother) {
  const LastLevelCase& c = GetParam();
  Outcome o(9, 10, 1, [&](LevelManager& m) { m.Endless = c.endless; });
  o.store().setInt("LevelDisplayNo", 6);
  o.lm->LevelDisplayNo = 6;
  o.lm->LevelComplete();
  EXPECT_EQ(o.gameComplete->activeSelf(), c.expectGameComplete);
  EXPECT_EQ(o.complete->activeSelf(), !c.expectGameComplete);
  const int selected = o.store().getInt("MySelected_Level");
  if (c.endless) {
    // The level that endless mode picks is not fixed, so only its range is checked.
    EXPECT_GE(selected, 0);
    EXPECT_LE(selected, 9);
    EXPECT_EQ(o.store().getInt("LevelDisplayNo"), 7);
  } else {
    EXPECT_EQ(selected, 9);
    EXPECT_EQ(o.store().getInt("LevelDisplayNo"), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LastLevel,
                         ::testing::Values(LastLevelCase{"Normal", false, true},
                                           LastLevelCase{"Endless", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// HowToPlay is 0 here, so this completion ends the tutorial play. It stores 1 and selects level 0
// again instead of moving on to level 1.
TEST(Completion, TutorialPlayRestartsAtLevelZeroUnlockingNothing) {
  Outcome o(0, 10, 0);
  o.lm->LevelComplete();
  EXPECT_EQ(o.store().getInt("HowToPlay"), 1);
  EXPECT_EQ(o.store().getInt("MySelected_Level"), 0);
  EXPECT_EQ(o.store().getInt("LevelDisplayNo"), 0);
  EXPECT_FALSE(o.store().hasKey("Unlocked_Level1"));
  EXPECT_EQ(o.lm->Upcominglevel, 0);
}

struct RecordCase {
  const char* name;
  // Times are the time left on the clock, so larger is better. Negative stored minutes mean that
  // no record is written beforehand.
  float storedMinutes, storedSeconds;
  float leftMinutes, leftSeconds;
  float expectMinutes, expectSeconds;
  const char* expectBest;
};

class TimeRecord : public ::testing::TestWithParam<RecordCase> {};

// Minutes are compared before seconds: a stored 0:50 loses to 1:05 although 50 is more than 5. The
// label shows the best time after the update and drops fractions, so a first record of 12.5 s
// reads 00:12.
TEST_P(TimeRecord, KeptOnlyWhenMoreTimeIsLeft) {
  const RecordCase& c = GetParam();
  Outcome o(3, 10, 1, [](LevelManager& m) { m.CalculateStars = true; });
  if (c.storedMinutes >= 0) {
    o.store().setFloat("Minutes3", c.storedMinutes);
    o.store().setFloat("Seconds3", c.storedSeconds);
  }
  o.lm->minutes = c.leftMinutes;
  o.lm->seconds = c.leftSeconds;
  o.lm->LevelComplete();
  EXPECT_EQ(o.store().getFloat("Minutes3"), c.expectMinutes);
  EXPECT_EQ(o.store().getFloat("Seconds3"), c.expectSeconds);
  EXPECT_EQ(o.previous->text, c.expectBest);
  EXPECT_FALSE(o.store().hasKey("Minutes4"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeRecord,
    ::testing::Values(RecordCase{"BetterSeconds", 0, 30, 0, 40, 0, 40, "00:40"},
                      RecordCase{"WorseSeconds", 0, 30, 0, 20, 0, 30, "00:30"},
                      RecordCase{"BetterMinutes", 0, 50, 1, 5, 1, 5, "01:05"},
                      RecordCase{"FirstRecord", -1, 0, 0, 12.5f, 0, 12.5f, "00:12"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeRecord, NeverCompletedReadsZero) {
  Outcome o(2, 10);
  EXPECT_EQ(o.lm->ReadBestTime(), "00:00");
}

// ---- coins ----

struct CoinCase {
  const char* name;
  int stored;
  int amount;
  int expected;
};

class Coins : public ::testing::TestWithParam<CoinCase> {};

// The balance is kept between 0 and INT_MAX. INT_MAX - 10 plus 25 would pass the top by 15 and
// stops at INT_MAX. -50 plus 25 would be -25 and becomes 0, as does 5 plus INT_MIN.
TEST_P(Coins, RewardSaturates) {
  const CoinCase& c = GetParam();
  Outcome o(0, 3);
  o.store().setInt("MyBalance", c.stored);
  o.lm->Reward(c.amount);
  EXPECT_EQ(o.store().getInt("MyBalance"), c.expected);
  EXPECT_EQ(o.lm->MyBalance, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Coins,
                         ::testing::Values(CoinCase{"Plain", 10, 25, 35},
                                           CoinCase{"NearMax", INT_MAX - 10, 25, INT_MAX},
                                           CoinCase{"MaxPlusMax", INT_MAX, INT_MAX, INT_MAX},
                                           CoinCase{"NegativeStored", -50, 25, 0},
                                           CoinCase{"LargeCharge", 5, INT_MIN, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A prize of 10 pays 20 at level 0, 40 at level 9 and 80 at level 27, which is 2, 4 and 8 times
// the prize, and nothing at level 30. A prize of INT_MAX must saturate when scaled instead of
// overflowing.
TEST(Coins, RewardSystemScalesWithTheLevel) {
  struct Case {
    int level, prize, expected;
  };
  for (Case c : {Case{9, 10, 40}, Case{0, 10, 20}, Case{27, 10, 80}, Case{30, 10, 0},
                 Case{20, INT_MAX, INT_MAX}}) {
    Outcome o(0, 40);
    o.lm->MySelected_Level = c.level;
    o.lm->RewardSystem(c.prize);
    EXPECT_EQ(o.store().getInt("MyBalance"), c.expected) << c.level;
  }
}

// ---- failure, respawn and the rewarded continue ----

class FakeRewardedVideo : public RewardedVideoProvider {
 public:
  explicit FakeRewardedVideo(bool succeed) : m_succeed(succeed) {}
  // Answers before it returns and calls exactly one of the two callbacks, so a test can check the
  // outcome right after Ad_Handler().
  void ShowRewardedAd(std::function<void()> success, std::function<void()> failure) override {
    ++shown;
    (m_succeed ? success : failure)();
  }
  int shown = 0;

 private:
  bool m_succeed;
};

// The ball's side of a fall: it vanishes, counts the attempt and either respawns or fails.
void fall(LevelManager& lm, engine::GameObject& ball) {
  lm.DisableObject(&ball);
  // Counted before AttemptStatus(), which hides the star at Attempt - 1. Falls one and two
  // respawn, and the third reaches 3 and ends the game with a two-second delay.
  ++lm.Attempt;
  if (lm.Attempt < 3) {
    lm.AttemptStatus();
    lm.Continue();
  } else {
    lm.EnableObject(lm.WatchAd);
    lm.GameOver(2);
  }
}

struct RespawnWorld {
  Outcome o{2, 5, 1};
  engine::GameObject* ball = nullptr;
  engine::Rigidbody* body = nullptr;
  engine::GameObject* checkpoint = nullptr;
  CheckPointController* checkpoints = nullptr;
  std::vector<engine::Ref<engine::GameObject>> stars;
  engine::GameObject* watchAd = nullptr;
  engine::GameObject* noAd = nullptr;
  engine::GameObject* gamePlay = nullptr;

  RespawnWorld() {
    auto& w = o.w;
    ball = &w.add("Ball");
    ball->tag = "Player";
    body = &ball->addComponent<engine::Rigidbody>();
    // Without gravity the ball stays where it is put, so positions can be compared exactly.
    body->useGravity = false;
    ball->transform().setPosition({10, 0, 10});
    checkpoint = &w.add("Checkpoint");
    checkpoint->transform().setPosition({1, 2, 3});
    checkpoints = &w.add<CheckPointController>("Checkpoints");
    checkpoints->lastCheckPoint = checkpoint;
    stars = w.objects("Star", 2, true);
    watchAd = &w.hidden("WatchAd");
    noAd = &w.hidden("NoAd");
    gamePlay = &w.add("GamePlay");
    auto& lm = *o.lm;
    lm.Ball = ball;
    lm.checkPointControl = checkpoints;
    lm.Star = stars;
    // The same object serves as both WatchAd and Panel_WatchAd, so the tests see a change made
    // through either field.
    lm.WatchAd = watchAd;
    lm.Panel_WatchAd = watchAd;
    lm.Panel_NoAd_Available = noAd;
    lm.Panel_GamePlay = gamePlay;
    w.step();
  }
};

// Follows one ball through three falls. Continue() moves it to the checkpoint about half a second
// later and shows it again two seconds after that, with a new countdown. The third fall opens the
// failed panel instead, and a successful video then brings the player back with a full set of
// attempts.
TEST(Respawn, TwoFallsRespawnAtTheCheckpointAndTheThirdFails) {
  RespawnWorld r;
  auto& lm = *r.o.lm;
  auto& w = r.o.w;
  engine::LogCapture log;
  for (int fallNo = 1; fallNo <= 2; ++fallNo) {
    r.ball->transform().setPosition({10, 0, 10});
    // A falling speed is set so that the zero check after the respawn proves that the manager
    // stopped the body.
    r.body->setVelocity({0, -5, 0});
    lm.Is_CounterStarted = false;  // the countdown of the last respawn has run out
    fall(lm, *r.ball);
    EXPECT_FALSE(r.stars[size_t(fallNo - 1)]->activeSelf());
    w.stepSeconds(0.4f);
    // 0.4 s after the fall the ball has not moved yet; the next check, at 0.6 s, finds it at the
    // checkpoint. It stays hidden there, and the countdown waits until it is shown.
    EXPECT_EQ(r.ball->transform().position(), engine::Vec3(10, 0, 10));
    w.stepSeconds(0.2f);
    EXPECT_EQ(r.ball->transform().position(), engine::Vec3(1, 2, 3));
    EXPECT_EQ(r.body->velocity(), engine::Vec3(0));
    EXPECT_FALSE(r.ball->activeSelf());
    EXPECT_FALSE(lm.Is_CounterStarted);
    w.stepSeconds(2.0f);
    EXPECT_TRUE(r.ball->activeSelf());
    EXPECT_TRUE(lm.Is_CounterStarted);
  }
  EXPECT_EQ(log.count("I am in ReSpawn"), 2u);
  EXPECT_EQ(ShellContext::recorded("HideBanner"), 2u);

  fall(lm, *r.ball);
  EXPECT_TRUE(r.watchAd->activeSelf());
  w.stepSeconds(1.9f);
  EXPECT_FALSE(r.o.failed->activeSelf());
  w.stepSeconds(0.2f);
  EXPECT_TRUE(r.o.failed->activeSelf());
  EXPECT_FALSE(r.gamePlay->activeSelf());
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  EXPECT_EQ(ShellContext::recorded("Failure"), 1u);
  EXPECT_EQ(w.device().vibrations().size(), 1u);

  FakeRewardedVideo video(true);
  AdCommands::setRewardedVideoProvider(&video);
  lm.Ad_Handler("ShowRewardedAd");
  EXPECT_EQ(video.shown, 1);
  EXPECT_FALSE(r.watchAd->activeSelf());
  // The reward resets the count at once, which brings both stars back. The panels follow with the
  // respawn, hence the 0.6 s wait before they are checked.
  EXPECT_EQ(lm.Attempt, 0);
  EXPECT_TRUE(r.stars[0]->activeSelf());
  EXPECT_TRUE(r.stars[1]->activeSelf());
  w.stepSeconds(0.6f);
  EXPECT_FALSE(r.o.failed->activeSelf());
  EXPECT_TRUE(r.gamePlay->activeSelf());
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
  EXPECT_FALSE(lm.Display_Ad_Once);
  EXPECT_EQ(r.ball->transform().position(), engine::Vec3(1, 2, 3));
  ASSERT_FALSE(tiderun::test::analyticsReports().empty());
  EXPECT_EQ(tiderun::test::analyticsReports().back().event, "RewardGiven");
}

// The flag lives on the ball's own component, so the manager has to reach it through the ball
// object when it respawns.
TEST(Respawn, ClearsTheBallsRespawnFlag) {
  RespawnWorld r;
  auto& ballCtl = r.ball->addComponent<Ball1>();
  ballCtl.isRespawning = true;
  r.o.lm->Continue();
  r.o.w.stepSeconds(0.6f);
  EXPECT_FALSE(ballCtl.isRespawning);
}

TEST(Respawn, NoVideoShowsTheNoAdPanelAndNoProviderDoesNothing) {
  RespawnWorld r;
  auto& lm = *r.o.lm;
  r.watchAd->setActive(true);
  // No provider has been registered in this test yet. The offer panel closes all the same, but the
  // no-ad panel stays hidden.
  lm.Ad_Handler("ShowRewardedAd");
  EXPECT_FALSE(r.watchAd->activeSelf());
  EXPECT_FALSE(r.noAd->activeSelf());
  FakeRewardedVideo video(false);
  AdCommands::setRewardedVideoProvider(&video);
  lm.Attempt = 3;
  lm.Ad_Handler("ShowRewardedAd");
  EXPECT_TRUE(r.noAd->activeSelf());
  // A failed video gives nothing back, so the count stays at 3.
  EXPECT_EQ(lm.Attempt, 3);
}

// Tries the fallbacks in turn: no last checkpoint, then no checkpoint controller, both leading to
// the level start at (7, 1, 7). With no level start either, the ball stays at (10, 0, 10). In each
// case it must still be shown again.
TEST(Respawn, WithoutACheckpointGoesToTheLevelStartOrStaysPut) {
  struct Case {
    bool controller;
    bool levelStart;
    engine::Vec3 expected;
  };
  for (Case c : {Case{true, true, {7, 1, 7}}, Case{false, true, {7, 1, 7}},
                 Case{true, false, {10, 0, 10}}}) {
    RespawnWorld r;
    auto& lm = *r.o.lm;
    // Only the last checkpoint is cleared here; the controller itself is removed in the second
    // case alone.
    r.checkpoints->lastCheckPoint.reset();
    if (!c.controller) lm.checkPointControl.reset();
    if (c.levelStart) {
      auto& start = r.o.w.add("Start");
      start.transform().setPosition({7, 1, 7});
      auto& settings = r.o.w.add<Level_Settings>("Level");
      settings.BallPosition = &start.transform();
      lm.LevelSettings = &settings;
    }
    fall(lm, *r.ball);
    r.o.w.stepSeconds(0.6f);
    EXPECT_EQ(r.ball->transform().position(), c.expected);
    r.o.w.stepSeconds(2.1f);
    EXPECT_TRUE(r.ball->activeSelf());
  }
}

// With no levels there is no index to move to, so nothing is stored and no load begins: the panel
// stays hidden and the popup flag clear.
TEST(LevelStepping, IncreaseWithAnEmptyListDoesNothing) {
  ShellContext w;
  auto& loading = w.hidden("Loading");
  auto& lm = w.controller([&](LevelManager& m) { m.Panel_Loading = &loading; });
  lm.IncreaseLevel();
  EXPECT_FALSE(w.store().hasKey("MySelected_Level"));
  EXPECT_FALSE(loading.activeSelf());
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
}

// Five levels give the indexes 0 to 4. Going up from 4 stays at 4 and going down from 0 stays at
// 0, while 2 goes up to 3 and 3 goes down to 2.
TEST(LevelStepping, ClampsToTheList) {
  struct Case {
    int start;
    bool up;
    int expected;
  };
  for (Case c : {Case{4, true, 4}, Case{2, true, 3}, Case{0, false, 0}, Case{3, false, 2}}) {
    ShellContext w;
    w.store().setInt("MySelected_Level", c.start);
    auto levels = w.objects("Level", 5);
    auto& lm = w.controller([&](LevelManager& m) { m.GamePlay_Levels = levels; });
    c.up ? lm.IncreaseLevel() : lm.DecreaseLevel();
    EXPECT_EQ(w.store().getInt("MySelected_Level"), c.expected);
    // Upcominglevel is one higher than the stored index, so a stored 3 gives 4. At the top of the
    // list it reaches 5, which is past the last index.
    EXPECT_EQ(lm.Upcominglevel, c.expected + 1);
    EXPECT_TRUE(Game_Manager::Instance().IsPopup);  // the scene load has begun
  }
}

}  // namespace
