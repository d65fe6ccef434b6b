// The records a player sees: the run's own time and the course's best on the completion panel,
// the instruction line as a course starts and the level label once the tutorial is over.
#include "tests/shell/ShellContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace shell_test;

namespace {

// Course 4 (index 3) of ten in the gameplay scene, with the completion panel's record widgets.
struct Course {
  ShellContext w;
  Level_Settings* settings = nullptr;
  engine::GameObject* complete = nullptr;
  engine::Text* runTime = nullptr;
  engine::Text* bestTime = nullptr;
  engine::Text* left = nullptr;
  engine::Text* limit = nullptr;
  engine::GameObject* newBest = nullptr;
  engine::GameObject* timed = nullptr;
  engine::GameObject* instructions = nullptr;
  engine::Text* instructionText = nullptr;
  engine::Text* levelLabel = nullptr;
  engine::GameObject* tutorial = nullptr;
  LevelManager* lm = nullptr;

  // The saved values go into the store here, before start() creates the controller that reads
  // them. A howToPlay of 1 means the tutorial is over; 0 gives the first play, where the tutorial
  // panel opens.
  explicit Course(int howToPlay = 1) {
    w.store().setInt("HowToPlay", howToPlay);
    w.store().setInt("MySelected_Level", 3);
    auto& container = w.add("Levels");
    // Only the settings of index 3 are kept, so a test can change them between building the Course
    // and calling start(). The index counts from 0: index 3 is shown as level 4 and its record key
    // is "BestTime3".
    for (int i = 0; i < 10; ++i) {
      auto& level = w.hidden("Level" + std::to_string(i), &container.transform());
      auto& s = level.addComponent<Level_Settings>();
      if (i == 3) settings = &s;
    }
    settings->Level_Instructions = "Pendulums: go when they swing high";
    w.add("Ball").tag = "Player";
    // The panel starts hidden, and the tests read activeSelf() of its children, which is their own
    // flag and does not depend on the hidden parent.
    complete = &w.hidden("Complete");
    runTime = &w.add<engine::Text>("RunTime", &complete->transform());
    bestTime = &w.add<engine::Text>("BestRunTime", &complete->transform());
    newBest = &w.hidden("NewBest", &complete->transform());
    timed = &w.hidden("TimedRecords", &complete->transform());
    left = &w.add<engine::Text>("CurrentTime", &timed->transform());
    limit = &w.add<engine::Text>("TotalTime", &timed->transform());
    instructions = &w.hidden("Instructions");
    instructionText = &w.add<engine::Text>("InstructionText", &instructions->transform());
    auto& frame = w.hidden("LevelFrame");
    levelLabel = &w.add<engine::Text>("LevelNo", &frame.transform());
    tutorial = &w.hidden("Tutorial");
  }

  // The scene starts; with no countdown pictures the player has control in the first frame.
  LevelManager& start(const std::function<void(LevelManager&)>& extra = {}) {
    // The callback sets the fields before the controller's creation steps run. extra comes last so
    // that a test can add to or override the wiring above it, for example to give Counter_Texture
    // three pictures and so get a countdown.
    lm = &w.controller([&](LevelManager& m) {
      m.IsGamePlay = true;
      m.CalculateStars = true;
      m.Levels_Container = &w.object("Levels")->transform();
      m.Panel_LevelComplete = complete;
      m.RunTime_Display = runTime;
      m.BestRunTime_Display = bestTime;
      m.NewBest = newBest;
      m.TimedRecords = timed;
      m.CurrentTime = left;
      m.TotalTime = limit;
      m.Panel_Instructions = instructions;
      m.Instructions_Display = instructionText;
      m.LevelNo_Display = levelLabel;
      m.Panel_Tutorial = tutorial;
      if (extra) extra(m);
    });
    w.step();
    return *lm;
  }
};

}  // namespace

TEST(RunTime, CountsFromTheStartToTheFinishWithoutPanelsOrPauses) {
  Course c;
  LevelManager& lm = c.start();
  ASSERT_TRUE(lm.Is_GameStarted);
  // The first frame may already have counted, so the test measures the difference from here
  // instead of expecting RunTime to begin at 0.
  const float atStart = lm.RunTime;
  c.w.stepSeconds(10);
  lm.Pause();
  c.w.stepSeconds(5);
  lm.Pause_Resume();
  Game_Manager::Instance().IsPopup = true;  // a panel over the play field
  c.w.stepSeconds(3);
  Game_Manager::Instance().IsPopup = false;
  c.w.stepSeconds(2.5f);
  lm.LevelComplete(2);  // the finish
  const float atFinish = lm.RunTime;
  // Of the 20.5 seconds stepped so far, the 5 paused and the 3 under the popup must not count: 10
  // + 2.5 = 12.5. The tolerance leaves room for whole frames.
  EXPECT_NEAR(atFinish - atStart, 12.5f, 0.05f);
  c.w.stepSeconds(2.1f);
  ASSERT_TRUE(c.complete->activeSelf());
  // Exact equality is intended: from the finish on RunTime must stand still, not merely grow
  // slowly.
  EXPECT_EQ(lm.RunTime, atFinish) << "the two seconds before the panel do not count";
  EXPECT_EQ(c.w.store().getFloat("BestTime3"), atFinish);
  EXPECT_FALSE(c.w.store().hasKey("BestTime4")) << "the record belongs to the course played";
}

TEST(RunTime, DoesNotRunBeforeThePlayerHasControl) {
  Course c;
  auto sprite = std::make_shared<engine::Sprite>();
  LevelManager& lm = c.start([&](LevelManager& m) {
    // Three pictures give a countdown that is still running after 2.5 seconds; the course start
    // tests below find the game started by 3.1.
    m.Counter_Texture = {sprite, sprite, sprite};
  });
  c.w.stepSeconds(2.5f);
  EXPECT_FALSE(lm.Is_GameStarted);
  EXPECT_EQ(lm.RunTime, 0.0f);
}

struct PanelCase {
  const char* name;
  bool timedCourse;
  bool timeTrial;    // every course against the clock
  float storedBest;  // 0: none yet
  float run;
  const char* expectRun;
  const char* expectBest;
  bool expectNewBest;
  float expectStoredBest;
};

class CompletionPanel : public ::testing::TestWithParam<PanelCase> {};

// The texts and records are checked straight after LevelComplete() without stepping a frame, so
// they have to be filled in during that call and not when the panel opens.
TEST_P(CompletionPanel, ShowsTheRunAgainstTheCoursesBest) {
  const PanelCase& p = GetParam();
  Course c;
  c.settings->is_TimeBased = p.timedCourse;
  c.settings->Total_minutes = 1;
  c.settings->Total_seconds = 30;
  if (p.storedBest > 0) c.w.store().setFloat("BestTime3", p.storedBest);
  // An earlier run's time left, which "Best" must not show.
  c.w.store().setFloat("Minutes3", 0);
  // This run has 17.5 seconds left, fewer than the 50 stored, so the key must still read 50 at the
  // end.
  c.w.store().setFloat("Seconds3", 50);
  LevelManager& lm = c.start([&](LevelManager& m) { m.AllTimeBased = p.timeTrial; });
  // The clock and the run time are set by hand after start(), and no frame runs before the finish,
  // so the exact values reach the panel. The 17.5 seconds left are cut to "00:17".
  lm.minutes = 0;
  lm.seconds = 17.5f;
  lm.RunTime = p.run;
  lm.LevelComplete();
  EXPECT_EQ(c.runTime->text, p.expectRun);
  EXPECT_EQ(c.bestTime->text, p.expectBest);
  EXPECT_EQ(c.newBest->activeSelf(), p.expectNewBest);
  EXPECT_FLOAT_EQ(c.w.store().getFloat("BestTime3"), p.expectStoredBest);
  // Either the course's own flag or time trial turns the clock on; the limit then reads "01:30"
  // from the 1 minute and 30 seconds set above.
  const bool clock = p.timedCourse || p.timeTrial;
  EXPECT_EQ(c.timed->activeSelf(), clock) << "no limit and no time left without a clock";
  if (clock) {
    EXPECT_EQ(c.left->text, "00:17");
    EXPECT_EQ(c.limit->text, "01:30");
  }
  // The time-left record keeps its meaning.
  EXPECT_EQ(c.w.store().getFloat("Seconds3"), 50.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionPanel,
    ::testing::Values(
        PanelCase{"UntimedFirstFinish", false, false, 0, 42.37f, "00:42.3", "00:42.3", true,
                  42.37f},
        PanelCase{"UntimedSlower", false, false, 40, 42.37f, "00:42.3", "00:40.0", false, 40},
        PanelCase{"UntimedFaster", false, false, 50, 42.37f, "00:42.3", "00:42.3", true, 42.37f},
        PanelCase{"TimedFaster", true, false, 80.5f, 75, "01:15.0", "01:15.0", true, 75},
        PanelCase{"TimeTrialBestIsTheBestTime", false, true, 40, 44.96f, "00:44.9", "00:40.0",
                  false, 40},
        PanelCase{"EqualIsNoNewBest", false, false, 42.5f, 42.5f, "00:42.5", "00:42.5", false,
                  42.5f},
        PanelCase{"LongRun", false, false, 0, 3600.05f, "60:00.0", "60:00.0", true, 3600.05f},
        PanelCase{"NoRunKeepsNoRecord", false, false, 0, 0, "00:00.0", "00:00.0", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// On the tutorial's first play time trial applies no clock, so the panel shows none.
TEST(CompletionPanel, TheFirstPlayOfTimeTrialRanNoClock) {
  Course c(0);
  LevelManager& lm = c.start([](LevelManager& m) { m.AllTimeBased = true; });
  ASSERT_TRUE(c.tutorial->activeSelf());
  lm.Tutorial_Ok();
  c.w.stepSeconds(4);
  lm.LevelComplete();
  EXPECT_FALSE(c.timed->activeSelf());
  // No best time was stored beforehand, so this finish sets the first one even though no clock
  // ran.
  EXPECT_TRUE(c.newBest->activeSelf());
}

TEST(CourseStart, ShowsItsInstructionLineUntilAMomentIntoPlay) {
  Course c;
  auto sprite = std::make_shared<engine::Sprite>();
  LevelManager& lm = c.start([&](LevelManager& m) {
    m.Counter_Texture = {sprite, sprite, sprite};
  });
  EXPECT_TRUE(c.instructions->activeSelf());
  EXPECT_EQ(c.instructionText->text, "Level - 4\nPendulums: go when they swing high");
  c.w.stepSeconds(3.1f);
  ASSERT_TRUE(lm.Is_GameStarted);
  EXPECT_TRUE(c.instructions->activeSelf());
  // The line outlives the countdown: it is still up at 3.1 seconds and gone by 5.2.
  c.w.stepSeconds(2.1f);
  EXPECT_FALSE(c.instructions->activeSelf());
}

TEST(CourseStart, ACourseAgainstTheClockGivesTheLineUpToItAtOnce) {
  Course c;
  // The flag has to be set before start(), because the course is entered in the first frame.
  c.settings->is_TimeBased = true;
  auto& clock = c.w.hidden("TimeDown");
  auto sprite = std::make_shared<engine::Sprite>();
  LevelManager& lm = c.start([&](LevelManager& m) {
    m.Counter_Texture = {sprite, sprite, sprite};
    m.TimeDown = &clock;
  });
  EXPECT_TRUE(c.instructions->activeSelf());
  c.w.stepSeconds(3.1f);
  ASSERT_TRUE(lm.Is_GameStarted);
  EXPECT_TRUE(clock.activeSelf());
  // Unlike on an untimed course, the line is already gone at 3.1 seconds, when the clock widget is
  // showing.
  EXPECT_FALSE(c.instructions->activeSelf());
}

TEST(CourseStart, ACourseWithoutALineShowsNoPanel) {
  Course c;
  c.settings->Level_Instructions.clear();
  c.start();
  EXPECT_FALSE(c.instructions->activeSelf());
}

TEST(CourseStart, TheFirstCourseReadsLevelOneOnceTheTutorialIsClosed) {
  Course c(0);
  // Replaces the index 3 written by the constructor, which works only because the controller does
  // not exist yet.
  c.w.store().setInt("MySelected_Level", 0);
  LevelManager& lm = c.start();
  EXPECT_EQ(c.levelLabel->text, "How To Play");
  ASSERT_TRUE(c.tutorial->activeSelf());
  lm.Tutorial_Ok();
  // No frame is stepped after Tutorial_Ok(), so the label has to change within that call.
  EXPECT_EQ(c.levelLabel->text, "Lv. 1");
}
