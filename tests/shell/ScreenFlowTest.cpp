/*
 * Runs the LevelManager controller in small scenes and checks which screen it enters, what it
 * leaves in the store and how panels, labels, ads and time react. Values the controller should
 * find at creation go into the store first; then a callback sets its fields, before its creation
 * steps use them. The first step enters the chosen screen, and further steps let delays, held keys
 * and countdowns play out. Ad commands and analytics reports are read back from recorders. The
 * table-driven suites keep inputs and expected results side by side in one struct per case.
 */
#include "gameplay/Wallet.h"
#include "platform/input/Input.h"
#include "shell/LevelManager.h"
#include "tests/shell/ShellContext.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>

using namespace shell_test;

namespace {

// The case table fills this struct by position, so reordering the flags would silently change the
// meaning of the cases. The first row of flags goes in, the second is what must remain after the
// first frame.
struct StartCase {
  const char* name;
  bool menu, levelSelection, gamePlay, inventory, oneScene;
  bool expectMenu, expectLevelSelection, expectGamePlay, expectInventory;
};

class StartScreens : public ::testing::TestWithParam<StartCase> {};

// The flags are both input and result: the controller clears the ones that lose, so reading them
// back shows which screen won.
TEST_P(StartScreens, FirstFlagInOrderWins) {
  const StartCase& c = GetParam();
  ShellContext w;
  auto& lm = w.controller([&](LevelManager& m) {
    m.IsMenu = c.menu;
    m.IsLevelSelection = c.levelSelection;
    m.IsGamePlay = c.gamePlay;
    m.IsInventory = c.inventory;
    m.IsOneScene = c.oneScene;
  });
  w.step();
  EXPECT_EQ(lm.IsMenu, c.expectMenu);
  EXPECT_EQ(lm.IsLevelSelection, c.expectLevelSelection);
  EXPECT_EQ(lm.IsGamePlay, c.expectGamePlay);
  EXPECT_EQ(lm.IsInventory, c.expectInventory);
}

// Menu comes before gameplay and level selection before inventory. The one-scene flag forces the
// menu even when only IsGamePlay was set: gameplay goes in as true and comes out false, with
// IsMenu true.
INSTANTIATE_TEST_SUITE_P(Flags, StartScreens,
                         ::testing::Values(StartCase{"MenuAndGamePlay", true, false, true, false,
                                                     false, true, false, false, false},
                                           StartCase{"OneSceneOverridesGamePlay", false, false,
                                                     true, false, true, true, false, false, false},
                                           StartCase{"GamePlayOnly", false, false, true, false,
                                                     false, false, false, true, false},
                                           StartCase{"LevelSelectionBeforeInventory", false, true,
                                                     false, true, false, false, true, false, false},
                                           StartCase{"InventoryOnly", false, false, false, true,
                                                     false, false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenFlow, SecondControllerIsDestroyedButRunsItsCreationSteps) {
  ShellContext w;
  auto& first = w.controller();
  LevelManager* firstPtr = &first;
  // The duplicate carries a seed of 77 so that its creation steps leave a trace in the store that
  // outlives it.
  auto& second = w.controller([](LevelManager& m) {
    m.TestMode = true;
    m.MyBalance = 77;
  });
  // The Ref reads empty once its object is destroyed. The plain reference second must not be used
  // after the step below.
  engine::Ref<LevelManager> secondRef(&second);
  w.step();
  EXPECT_EQ(LevelManager::Instance(), firstPtr);
  EXPECT_FALSE(secondRef);
  EXPECT_EQ(w.store().getInt("MyBalance"), 77);
}

TEST(ScreenFlow, InstanceReadsEmptyOnceTheControllerIsGone) {
  ShellContext w;
  auto& lm = w.controller();
  EXPECT_EQ(LevelManager::Instance(), &lm);
  w.engine().destroy(lm.gameObject());
  // Destruction is checked after a frame has run; from then on lm dangles, so only Instance() may
  // be asked.
  w.step();
  EXPECT_EQ(LevelManager::Instance(), nullptr);
}

TEST(ScreenFlow, MenuWithoutPolicyShowsPrivacyPanelAndSendsNoAdCommand) {
  ShellContext w;
  auto& privacy = w.hidden("Privacy");
  // The menu starts active so that the check below proves the privacy panel replaced it, not that
  // it was never shown.
  auto& menu = w.add("Menu");
  w.controller([&](LevelManager& m) {
    m.IsMenu = true;
    m.Panel_PrivacyPolicy = &privacy;
    m.Panel_Menu = &menu;
  });
  w.step();
  EXPECT_TRUE(privacy.activeSelf());
  EXPECT_FALSE(menu.activeSelf());
  EXPECT_TRUE(tiderun::test::adCommands().empty());
}

TEST(ScreenFlow, MenuWithPolicyAcceptedStartsAds) {
  ShellContext w;
  w.store().setInt("PolicyAccept", 1);
  auto& menu = w.hidden("Menu");
  w.controller([&](LevelManager& m) {
    m.IsMenu = true;
    m.Panel_Menu = &menu;
  });
  w.step();
  EXPECT_TRUE(menu.activeSelf());
  // An assertion rather than an expectation, because the next two lines index the list and would
  // read past its end if it were shorter.
  ASSERT_GE(tiderun::test::adCommands().size(), 2u);
  EXPECT_EQ(tiderun::test::adCommands()[0], "initialize");
  EXPECT_EQ(tiderun::test::adCommands()[1], "ShowBanner");
  EXPECT_EQ(w.store().getInt("ConsentSet"), 1);
  // The banner request is delayed: nothing in the first frame, exactly one after a further 0.6
  // seconds.
  EXPECT_EQ(ShellContext::recorded("Banner_Ad"), 0u);
  w.stepSeconds(0.6f);
  EXPECT_EQ(ShellContext::recorded("Banner_Ad"), 1u);
}

// ---- developer switches ----

struct SwitchCase {
  const char* name;
  bool testMode, reset;
  int storedLevel, storedBalance;  // expected store afterwards; -1: key absent
  int fieldLevel, fieldBalance;
};

class DeveloperSwitches : public ::testing::TestWithParam<SwitchCase> {};

// No frame is stepped, so seeding and resetting must both finish while the controller is being
// created, in that order. With both switches on, 5 and 1000 are written and then wiped, which
// leaves the keys absent.
TEST_P(DeveloperSwitches, SeedThenReset) {
  const SwitchCase& c = GetParam();
  ShellContext w;
  w.store().setInt("HowToPlay", 1);
  auto& lm = w.controller([&](LevelManager& m) {
    m.TestMode = c.testMode;
    m.ReSet_SavedKeys = c.reset;
    m.MySelected_Level = 5;
    m.MyBalance = 1000;
  });
  auto expectKey = [&](const char* key, int value) {
    if (value < 0) {
      EXPECT_FALSE(w.store().hasKey(key)) << key;
    } else {
      EXPECT_EQ(w.store().getInt(key), value) << key;
    }
  };
  expectKey("MySelected_Level", c.storedLevel);
  expectKey("MyBalance", c.storedBalance);
  // This key is not part of the seed. It shows that a reset wipes other saved values too, while
  // seeding alone leaves them.
  EXPECT_EQ(w.store().hasKey("HowToPlay"), !c.reset);
  // Both switches work once and clear themselves; a reset switch left on would wipe the store
  // again.
  EXPECT_FALSE(lm.TestMode);
  EXPECT_FALSE(lm.ReSet_SavedKeys);
  // After a reset the level field reads 0 but the balance field still holds 1000 at this point.
  // The upcoming level stays one ahead of the selected one: 6 after seeding 5, and 1 after a
  // reset.
  EXPECT_EQ(lm.MySelected_Level, c.fieldLevel);
  EXPECT_EQ(lm.Upcominglevel, c.fieldLevel + 1);
  EXPECT_EQ(lm.MyBalance, c.fieldBalance);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeveloperSwitches,
                         ::testing::Values(SwitchCase{"Seed", true, false, 5, 1000, 5, 1000},
                                           SwitchCase{"SeedAndReset", true, true, -1, -1, 0, 1000},
                                           SwitchCase{"ResetOnly", false, true, -1, -1, 0, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeveloperSwitches, ResetWhileRunningWipesTheStoreThatFrame) {
  ShellContext w;
  w.store().setInt("MyBalance", 300);
  auto& label = w.add<engine::Text>("Balance");
  auto& lm = w.controller([&](LevelManager& m) { m.MyBalance_Display = &label; });
  w.step();
  EXPECT_EQ(label.text, "300");
  lm.ReSet_SavedKeys = true;
  // One frame has to do the whole job: wipe the store, redraw the label as 0 and clear the switch.
  w.step();
  EXPECT_FALSE(w.store().hasKey("MyBalance"));
  EXPECT_EQ(label.text, "0");
  EXPECT_FALSE(lm.ReSet_SavedKeys);
}

TEST(BalanceLabel, FollowsEveryChangeOfTheBalanceWithinTheFrameAndIsLeftAloneOtherwise) {
  ShellContext w;
  w.store().setInt("MyBalance", 40);
  auto& label = w.add<engine::Text>("Balance");
  auto& lm = w.controller([&](LevelManager& m) { m.MyBalance_Display = &label; });
  w.step();
  EXPECT_EQ(label.text, "40");
  // Nothing changed: the label is not redrawn, so a mark on it survives frames.
  label.text = "mark";
  w.step(3);
  EXPECT_EQ(label.text, "mark");
  // This is a separate Wallet on the same store, so the controller must notice the change by
  // itself: 40 + 25 = 65 in both the label and the field.
  Wallet(w.store()).add(25);
  w.step();
  EXPECT_EQ(label.text, "65");
  EXPECT_EQ(lm.MyBalance, 65);
  // A write behind the wallet's back (another screen, a test) shows too.
  w.store().setInt("MyBalance", 7);
  w.step();
  EXPECT_EQ(label.text, "7");
  EXPECT_EQ(lm.MyBalance, 7);
}

// ---- gameplay entry ----

TEST(GamePlayEntry, FirstPlayShowsHowToPlayAndEndsTheTutorialAfterSevenSeconds) {
  ShellContext w;
  auto& frame = w.hidden("LevelFrame");
  auto& label = w.add<engine::Text>("LevelNo", &frame.transform());
  w.controller([&](LevelManager& m) {
    m.IsGamePlay = true;
    m.LevelNo_Display = &label;
  });
  w.step();
  EXPECT_EQ(label.text, "How To Play");
  // The label's parent started hidden, so setting the text is not enough; the frame has to be
  // shown as well.
  EXPECT_TRUE(frame.activeSelf());
  // The two steps bracket the seven-second limit: at 6.8 seconds the tutorial still counts as
  // unplayed, and at 7.2 it is marked as done.
  w.stepSeconds(6.8f);
  EXPECT_EQ(w.store().getInt("HowToPlay"), 0);
  w.stepSeconds(0.4f);
  EXPECT_EQ(w.store().getInt("HowToPlay"), 1);
}

struct LabelCase {
  const char* name;
  bool endless;
  int storedLevel, storedDisplayNo;
  const char* expected;
};

// Normal play shows the selected index plus one, so 3 gives "Lv. 4". Endless play takes the stored
// display number instead: with index 2 and display number 4 the label is "Lv. 5", not "Lv. 3".
class LevelLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LevelLabel, ShowsTheLevelNumber) {
  const LabelCase& c = GetParam();
  ShellContext w;
  w.store().setInt("HowToPlay", 1);
  w.store().setInt("MySelected_Level", c.storedLevel);
  w.store().setInt("LevelDisplayNo", c.storedDisplayNo);
  auto& label = w.add<engine::Text>("LevelNo");
  auto levels = w.objects("Level", 5);
  w.controller([&](LevelManager& m) {
    m.IsGamePlay = true;
    m.Endless = c.endless;
    m.LevelNo_Display = &label;
    m.GamePlay_Levels = levels;
  });
  w.step();
  EXPECT_EQ(label.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelLabel,
                         ::testing::Values(LabelCase{"NormalFirstLevel", false, 0, 0, "Lv. 1"},
                                           LabelCase{"NormalFourthLevel", false, 3, 0, "Lv. 4"},
                                           LabelCase{"EndlessCountsCompleted", true, 2, 4,
                                                     "Lv. 5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GamePlayEntry, LevelFromIndex25HidesTheBoatAndStopsCelebrationParticles) {
  // The two values sit on either side of the limit: 24 must leave everything running and 25 must
  // switch it off.
  for (int level : {24, 25}) {
    ShellContext w;
    w.store().setInt("HowToPlay", 1);
    w.store().setInt("MySelected_Level", level);
    auto& boat = w.add("Boat");
    auto& particles = w.add("CelebrationParticles");
    std::vector<engine::ParticleSystem*> systems;
    for (int i = 0; i < 6; ++i) {
      systems.push_back(&w.add("P" + std::to_string(i), &particles.transform())
                             .addComponent<engine::ParticleSystem>());
      // The systems play beforehand, so a stopped one can only be the result of entering the
      // level.
      systems.back()->play();
    }
    // Thirty levels keep index 25 inside the list.
    auto levels = w.objects("Level", 30);
    w.controller([&](LevelManager& m) {
      m.IsGamePlay = true;
      m.Boat = &boat;
      m.GamePlay_Levels = levels;
    });
    w.step();
    EXPECT_EQ(boat.activeSelf(), level < 25) << level;
    for (auto* ps : systems) EXPECT_EQ(ps->isPlaying(), level < 25) << level;
  }
}

// ---- inventory entry ----

TEST(InventoryEntry, OwnsItemZeroOnFirstEntryAndRefreshesTheItemButtons) {
  struct Case {
    bool itemOneOwned;
    int storedSelection;
  };
  // The first pass is an empty inventory, where item 0 has to be granted; the second already owns
  // items 0 and 1 and has item 1 selected.
  for (Case c : {Case{false, 0}, Case{true, 1}}) {
    ShellContext w;
    if (c.itemOneOwned) {
      w.store().setInt("Unlocked_Item0", 1);
      w.store().setInt("Unlocked_Item1", 1);
      // The total is stored apart from the per-item keys, so it has to be set to match the two
      // items unlocked above.
      w.store().setInt("Total_UnlockedItems", 2);
    }
    w.store().setInt("MySelected_Item", c.storedSelection);
    std::vector<engine::Ref<engine::Button>> buttons;
    std::vector<engine::GameObject*> owned;
    for (int i = 0; i < 3; ++i) {
      engine::GameObject& b = w.add("Item");
      // The order of creation matters: the checks below reach the lock as child 0 and the
      // selection mark as child 1.
      w.add("Lock", &b.transform());
      w.hidden("Selected", &b.transform());
      owned.push_back(&w.add("Owned", &b.transform()));
      buttons.emplace_back(&b.addComponent<engine::Button>());
    }
    auto& lm = w.controller([&](LevelManager& m) {
      m.IsInventory = true;
      m.ItemButton = buttons;
    });
    w.step();
    ASSERT_TRUE(lm.IsInventory);
    EXPECT_EQ(w.store().getInt("Unlocked_Item0"), 1);
    // Granting item 0 raises the total from 0 to 1. When it is already owned the total must stay
    // at 2, or it would grow with every visit.
    EXPECT_EQ(lm.Total_UnlockedItems, c.itemOneOwned ? 2 : 1);
    for (int i = 0; i < 3; ++i) {
      const bool isOwned = i == 0 || (i == 1 && c.itemOneOwned);
      engine::Transform& t = buttons[static_cast<size_t>(i)]->transform();
      EXPECT_EQ(buttons[static_cast<size_t>(i)]->interactable, isOwned) << i;
      EXPECT_EQ(t.child(0)->gameObject().activeSelf(), !isOwned) << i;
      EXPECT_EQ(t.child(1)->gameObject().activeSelf(), i == c.storedSelection) << i;
      // The owned marker belongs to the item view, not to this refresh.
      EXPECT_TRUE(owned[static_cast<size_t>(i)]->activeSelf()) << i;
    }
  }
}

// ---- back key ----

TEST(BackKey, OpensTheExitQuestionOnceWhileHeldAndAgainAfterNo) {
  ShellContext w;
  auto& exitPanel = w.hidden("Exit");
  auto& lm = w.controller([&](LevelManager& m) {
    m.IsMenu = true;
    m.Panel_Exit = &exitPanel;
  });
  w.step();
  tiderun::test::clearAdCommands();
  w.input().setKey(engine::Key::Escape, true);
  // The key stays down for five frames, yet the banner is hidden only once: while the question is
  // open, the held key does not open it again.
  w.step(5);
  EXPECT_TRUE(exitPanel.activeSelf());
  EXPECT_TRUE(lm.isExit);
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  EXPECT_EQ(ShellContext::recorded("HideBanner"), 1u);
  lm.ExitNo();
  EXPECT_FALSE(exitPanel.activeSelf());
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
  EXPECT_EQ(ShellContext::recorded("ShowBanner"), 1u);
  // The key was never released, so the first frame after "No" opens the question again and the
  // second HideBanner follows.
  w.step();
  EXPECT_TRUE(exitPanel.activeSelf());
  EXPECT_EQ(ShellContext::recorded("HideBanner"), 2u);
}

TEST(BackKey, DoesNothingWhileSettingsOpenOrAfterLevelSelection) {
  ShellContext w;
  auto& exitPanel = w.hidden("Exit");
  auto& lm = w.controller([&](LevelManager& m) {
    m.IsMenu = true;
    m.Panel_Exit = &exitPanel;
  });
  w.step();
  lm.Setting();
  w.input().setKey(engine::Key::Escape, true);
  // The key is held from here to the end of the test, so each later step would open the question
  // if nothing prevented it.
  w.step(2);
  EXPECT_FALSE(exitPanel.activeSelf());
  lm.SettingClose();
  lm.Play_LevelSelection();
  lm.LevelSelectionClose();
  // Closing level selection does not clear its flag, and the back key stays without effect on the
  // exit question even though settings are closed again.
  EXPECT_TRUE(lm.IsLevelSelection);
  w.step(2);
  EXPECT_FALSE(exitPanel.activeSelf());
}

// ---- pause ----

TEST(Pause, FreezesCountdownTimerAndRoutinesUntilResume) {
  ShellContext w;
  w.store().setInt("HowToPlay", 1);
  auto& levelObj = w.add("Level0");
  auto& settings = levelObj.addComponent<Level_Settings>();
  settings.is_TimeBased = true;
  settings.Total_seconds = 45;
  auto sprite = std::make_shared<engine::Sprite>();
  auto& pausePanel = w.hidden("Pause");
  auto& delayed = w.add("Delayed");
  auto& lm = w.controller([&](LevelManager& m) {
    m.IsGamePlay = true;
    m.GamePlay_Levels = {&levelObj};
    m.Counter_Texture = {sprite, sprite, sprite};
    m.Panel_Pause = &pausePanel;
  });
  // Ten frames are enough to start the countdown but not to finish it, so the pause falls in the
  // middle.
  w.step(10);
  ASSERT_TRUE(lm.Is_CounterStarted);
  const float counter = lm.CounterTime;
  const float secondsBefore = lm.seconds;
  // Started before the pause on purpose: this delayed switch-off is the routine that has to be
  // held up.
  lm.DisableObject_Delay(&delayed);
  lm.Pause();
  EXPECT_EQ(w.time().timeScale(), 0.0f);
  EXPECT_TRUE(pausePanel.activeSelf());
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  // Five seconds is longer than the delay above, so the object would be gone by now if the routine
  // had kept running at time scale 0.
  w.stepSeconds(5);
  // Compared exactly, since not even one frame may leak into the countdown while paused.
  EXPECT_EQ(lm.CounterTime, counter);
  EXPECT_EQ(lm.seconds, secondsBefore);
  EXPECT_TRUE(delayed.activeSelf());
  lm.Pause_Resume();
  EXPECT_EQ(w.time().timeScale(), 1.0f);
  EXPECT_FALSE(pausePanel.activeSelf());
  w.step();
  EXPECT_GT(lm.CounterTime, counter);
  // The delay continues after the resume and is over within these 2.1 seconds.
  w.stepSeconds(2.1f);
  EXPECT_FALSE(delayed.activeSelf());
  // Guards the two indexed reads below; the reports must also come in this order, pause before
  // resume.
  ASSERT_GE(tiderun::test::analyticsReports().size(), 2u);
  EXPECT_EQ(tiderun::test::analyticsReports()[0].event, "PauseClicked");
  EXPECT_EQ(tiderun::test::analyticsReports()[1].event, "ResumedFromPause");
}

}  // namespace
