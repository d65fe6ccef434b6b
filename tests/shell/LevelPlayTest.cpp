/*
 * Drives a LevelManager through the playing part of a level: the countdown, the level clock, and
 * the choice of level, environment, ball skin and ball start. Each test builds a LevelScene, makes
 * its changes and calls start(), which creates the controller and runs one step. Whatever the
 * manager reads while starting must therefore be in place before start(). The tests then advance
 * simulated time and compare the manager's fields, the label texts and the objects' active flags.
 */
#include "platform/render/Rendering.h"
#include "tests/shell/ShellContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace shell_test;

namespace {

// A gameplay scene with `count` levels; level 0 carries the settings the test fills.
struct LevelScene {
  ShellContext w;
  engine::GameObject* container = nullptr;
  std::vector<Level_Settings*> settings;
  engine::GameObject* ballObj = nullptr;
  engine::Text* timeLabel = nullptr;
  std::vector<engine::Ref<engine::GameObject>> msgs;
  engine::AudioSource* alert = nullptr;
  engine::GameObject* failed = nullptr;

  explicit LevelScene(int count = 3) {
    // A stored 1 marks the tutorial as already played, so the countdown leads straight into the
    // game. The first-play test puts 0 back before start().
    w.store().setInt("HowToPlay", 1);
    container = &w.add("Levels");
    for (int i = 0; i < count; ++i) {
      auto& level = w.add("Level" + std::to_string(i), &container->transform());
      settings.push_back(&level.addComponent<Level_Settings>());
    }
    ballObj = &w.add("Ball");
    ballObj->tag = "Player";
    timeLabel = &w.add<engine::Text>("Time");
    msgs = w.objects("Msg", 3);
    alert = &w.add<engine::AudioSource>("Alert");
    failed = &w.hidden("Failed");
  }

  // extra runs last in the setup callback, so it can replace one of the defaults as well as add
  // fields. The single step afterwards lets the manager set up the level before the caller looks
  // at it.
  LevelManager& start(const std::function<void(LevelManager&)>& extra = {}) {
    auto& lm = w.controller([&](LevelManager& m) {
      m.IsGamePlay = true;
      m.Levels_Container = &container->transform();
      m.TimeDown_Display = timeLabel;
      m.Msgs = msgs;
      m.Alert_Sfx = alert;
      m.Panel_LevelFailed = failed;
      if (extra) extra(m);
    });
    w.step();
    return lm;
  }
};

TEST(Countdown, LastsOneSecondPerPicture) {
  LevelScene s;
  auto sprite = std::make_shared<engine::Sprite>();
  auto& counterImage = s.w.hidden("Counter").addComponent<engine::Image>();
  auto& lm = s.start([&](LevelManager& m) {
    m.Counter_Texture = {sprite, sprite, sprite};
    m.Counter_Image = &counterImage;
  });
  EXPECT_FALSE(lm.Is_GameStarted);
  EXPECT_TRUE(counterImage.gameObject().activeSelf());
  // Quarter-second frames add up exactly: the first frame that reaches 3 s starts the game.
  int frames = 0;
  // The cap of 100 frames makes a countdown that never ends fail the count check instead of
  // hanging the test.
  while (!lm.Is_GameStarted && frames < 100) {
    s.w.engine().stepFrames(1, 0.25f);
    ++frames;
  }
  EXPECT_EQ(frames, 12);
  EXPECT_FALSE(lm.Is_CounterStarted);
  EXPECT_FALSE(counterImage.gameObject().activeSelf());
}

TEST(Countdown, HoldsWhileAPanelIsOpen) {
  LevelScene s;
  auto sprite = std::make_shared<engine::Sprite>();
  auto& lm = s.start([&](LevelManager& m) { m.Counter_Texture = {sprite}; });
  Game_Manager::Instance().IsPopup = true;
  // Read with no step since the flag was set, so the exact comparison is fair. One picture means
  // one second, so an unpaused countdown would be over well within the 3 s, and 1.1 s is enough
  // once the flag is cleared.
  const float counted = lm.CounterTime;
  s.w.stepSeconds(3);
  EXPECT_EQ(lm.CounterTime, counted);
  EXPECT_FALSE(lm.Is_GameStarted);
  Game_Manager::Instance().IsPopup = false;
  s.w.stepSeconds(1.1f);
  EXPECT_TRUE(lm.Is_GameStarted);
}

TEST(Countdown, FirstPlayEndsWithTheTutorialAndNoTimeLimit) {
  LevelScene s;
  s.w.store().setInt("HowToPlay", 0);
  s.settings[0]->is_TimeBased = true;
  // The tutorial play must ignore this limit; if it were applied, the check for more than 50
  // seconds would fail.
  s.settings[0]->Total_seconds = 20;
  auto& tutorial = s.w.hidden("Tutorial");
  auto& lm = s.start([&](LevelManager& m) { m.Panel_Tutorial = &tutorial; });
  s.w.step();
  EXPECT_TRUE(lm.Is_GameStarted);
  EXPECT_TRUE(tutorial.activeSelf());
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  EXPECT_GT(lm.seconds, 50.0f);  // still the initial 59
  lm.Tutorial_Ok();
  EXPECT_FALSE(tutorial.activeSelf());
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
}

// The waits stop about 0.1 s on either side of each threshold: 30.1 then 29.9 s left for the
// message, 10.1 then 9.9 s for the alert. Two waits of 5 s then carry the clock just past zero.
// The waits add up, so changing one shifts the checks after it.
TEST(LevelTimer, FortyFiveSecondsWarnsOnceAndFailsTwoSecondsAfterZero) {
  LevelScene s;
  s.settings[0]->is_TimeBased = true;
  s.settings[0]->Total_seconds = 45;
  auto& failSfx = s.w.add<engine::AudioSource>("FailSfx");
  auto& lm = s.start([&](LevelManager& m) { m.Fail_Sfx = &failSfx; });
  s.w.step(3);
  EXPECT_EQ(s.timeLabel->text, "00:44");
  s.w.stepSeconds(14.9f);  // about 30.1 s left
  EXPECT_FALSE(s.msgs[2]->activeSelf());
  s.w.stepSeconds(0.2f);
  EXPECT_TRUE(s.msgs[2]->activeSelf());
  s.w.stepSeconds(19.8f);  // about 10.1 s left
  EXPECT_EQ(s.alert->playCount(), 0);
  s.w.stepSeconds(0.2f);
  EXPECT_EQ(s.alert->playCount(), 1);
  s.w.stepSeconds(5);
  EXPECT_EQ(s.alert->playCount(), 1);
  s.w.stepSeconds(5);
  EXPECT_TRUE(lm.IsTimeOver);
  EXPECT_EQ(s.timeLabel->text, "00:00");
  // At zero msgs[0] takes the place of the 30-second message msgs[2]. The fail sound plays now,
  // while the failed panel waits two more seconds.
  EXPECT_TRUE(s.msgs[0]->activeSelf());
  EXPECT_FALSE(s.msgs[2]->activeSelf());
  EXPECT_EQ(failSfx.playCount(), 1);
  EXPECT_FALSE(s.failed->activeSelf());
  s.w.stepSeconds(2.1f);
  EXPECT_TRUE(s.failed->activeSelf());
  EXPECT_EQ(s.timeLabel->text, "00:00");
}

// Time has already been taken off before the first text is drawn, and the label drops fractions,
// so 01:59 never appears. The same holds after 01:00: the seconds restart at 59 and the next text
// is 00:58.
TEST(LevelTimer, EveryMinuteRestartsAtFiftyNine) {
  LevelScene s;
  s.settings[0]->is_TimeBased = true;
  s.settings[0]->Total_minutes = 1;
  s.settings[0]->Total_seconds = 59;
  s.start();
  std::vector<std::string> shown;
  for (int i = 0; i < 70 * 50; ++i) {
    // Storing a text only when it differs from the last one makes neighbours in the list
    // successive displays, which the look at the entry after 01:00 relies on.
    if (shown.empty() || shown.back() != s.timeLabel->text) shown.push_back(s.timeLabel->text);
    s.w.step();
  }
  auto at = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t); };
  ASSERT_NE(at("01:58"), shown.end());
  ASSERT_NE(at("01:00"), shown.end());
  EXPECT_EQ(at("01:59"), shown.end());
  EXPECT_EQ(at("00:59"), shown.end());
  ASSERT_NE(at("01:00") + 1, shown.end());
  EXPECT_EQ(*(at("01:00") + 1), "00:58");
}

TEST(LevelTimer, PanelFreezesTheDisplay) {
  LevelScene s;
  s.settings[0]->is_TimeBased = true;
  s.settings[0]->Total_seconds = 40;
  auto& lm = s.start();
  s.w.stepSeconds(1);
  Game_Manager::Instance().IsPopup = true;
  const float left = lm.seconds;
  const std::string text = s.timeLabel->text;
  s.w.stepSeconds(5);
  EXPECT_EQ(lm.seconds, left);
  EXPECT_EQ(s.timeLabel->text, text);
}

// With three levels, 50 is clamped to 2 and -3 to 0, while 1 is used as it is. A clamped value is
// also logged and written back to the store.
TEST(LevelSetup, StoredLevelOutsideTheListPlaysTheNearestLevel) {
  struct Case {
    int stored;
    int expected;
  };
  for (Case c : {Case{50, 2}, Case{-3, 0}, Case{1, 1}}) {
    LevelScene s(3);
    engine::LogCapture log;
    s.w.store().setInt("MySelected_Level", c.stored);
    auto environments = s.w.objects("Env", 2, true);
    std::vector<engine::GameObject*> levels;
    for (size_t i = 0; i < s.container->transform().childCount(); ++i) {
      levels.push_back(&s.container->transform().child(i)->gameObject());
    }
    auto& lm = s.start([&](LevelManager& m) { m.GamePlay_Environment = environments; });
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(levels[size_t(i)]->activeSelf(), i == c.expected) << c.stored;
    // There are fewer environments than levels, so level 2 shares the last one: min(2, 1) = 1.
    const int env = std::min(c.expected, 1);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(environments[size_t(i)]->activeSelf(), i == env) << c.stored;
    EXPECT_EQ(lm.MySelected_Level, c.expected);
    EXPECT_EQ(lm.LevelSettings.get(), s.settings[size_t(c.expected)]);
    const std::string line = "stored MySelected_Level " + std::to_string(c.stored);
    EXPECT_EQ(log.contains(line), c.stored != c.expected) << c.stored;
    if (c.stored != c.expected) {
      EXPECT_TRUE(log.contains("using level " + std::to_string(c.expected)));
      EXPECT_EQ(s.w.store().getInt("MySelected_Level"), c.expected);
    }
  }
}

// Attempt n hides the star at index n - 1. Attempt 5 has no star and must leave both as they are,
// and attempt 0 shows the first one again.
TEST(LevelSetup, AttemptBeyondTheIndicatorsIsSkipped) {
  LevelScene s;
  auto stars = s.w.objects("Star", 2, true);
  auto& lm = s.start([&](LevelManager& m) { m.Star = stars; });
  lm.Attempt = 1;
  lm.AttemptStatus();
  lm.Attempt = 5;
  lm.AttemptStatus();
  EXPECT_FALSE(stars[0]->activeSelf());
  EXPECT_TRUE(stars[1]->activeSelf());
  lm.Attempt = 0;
  lm.AttemptStatus();
  EXPECT_TRUE(stars[0]->activeSelf());
}

TEST(LevelSetup, BallMaterialFromTheChosenSkins) {
  auto own = std::make_shared<engine::Material>();
  auto chosen = std::make_shared<engine::Material>();
  struct Case {
    std::vector<std::shared_ptr<engine::Material>> skins;
    std::shared_ptr<engine::Material> expected;
    bool singleLine;
  };
  for (const Case& c : {Case{{}, own, false}, Case{{chosen}, chosen, true}}) {
    LevelScene s;
    engine::LogCapture log;
    // The skin list is read while the level is set up, so it has to be filled before start(). An
    // empty list leaves the renderer's own material in place.
    GameManager::Instance().materialsToApply = c.skins;
    auto& renderer = s.ballObj->addComponent<engine::MeshRenderer>();
    renderer.setMaterial(own);
    s.start([&](LevelManager& m) { m.BallRenderer = &renderer; });
    EXPECT_EQ(renderer.material(), c.expected);
    EXPECT_EQ(log.count(" Material Single"), c.singleLine ? 1u : 0u);
  }
}

TEST(LevelSetup, SingleSkinWithoutBallRendererIsLoggedAndSkipped) {
  LevelScene s;
  engine::LogCapture log;
  GameManager::Instance().materialsToApply = {std::make_shared<engine::Material>()};
  s.start();
  EXPECT_EQ(log.count(" Material Single"), 1u);
  EXPECT_TRUE(log.contains("no BallRenderer"));
}

TEST(LevelSetup, BallGoesToTheLevelStart) {
  LevelScene s;
  auto& startPoint = s.w.add("Start");
  startPoint.transform().setPosition({4, 1, -2});
  s.settings[0]->BallPosition = &startPoint.transform();
  auto& lm = s.start();
  // Neither the fixture nor this test assigns Ball, so this shows that the manager found the ball
  // object itself.
  EXPECT_EQ(lm.Ball.get(), s.ballObj);
  EXPECT_EQ(s.ballObj->transform().position(), engine::Vec3(4, 1, -2));
}

}  // namespace
