/*
 * Tests the mode selection screen: which modes its switches unlock, how a choice is stored and
 * marked, and how the chosen mode's scene is loaded. ModeScreen builds the scene as JSON text from
 * a Switches value, after letting the test fill the store, and steps one frame so the component
 * can apply its switches. The tests then read the outcome back as short strings, one character per
 * mode, from the store keys and from the buttons. The load tests step frame by frame, since the
 * load starts only after a delay and then reports progress.
 */
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Ui.h"
#include "progression/Script_ModeSelection.h"
#include "tests/progression/ProgressionWorld.h"

#include <gtest/gtest.h>

#include <string>

using namespace progression_test;

namespace {

// Cases fill this by position, so the order of the fields matters. In the scene text they become
// UnLock_Modes, Lock_Modes, Unlock_Limited and No_Of_Modes.
struct Switches {
  bool unlockAll = false, lockAll = false, limited = false;
  int count = 0;
};

// Three mode buttons (lock badge, selection marker), a click sound and the loading display.
struct ModeScreen {
  World w;
  Script_ModeSelection* modes = nullptr;

  explicit ModeScreen(Switches sw = {},
                      const std::function<void(engine::KeyValueStore&)>& stored = {}) {
    // Has to come before the scene is loaded, so the component finds the stored keys when it
    // starts.
    if (stored) stored(w.eng().store());
    std::string buttons;
    for (int i = 0; i < 3; ++i) {
      buttons += std::string(i ? ", " : "") + R"({"name": "Mode)" + std::to_string(i) +
                 R"(", "components": [{"type": "Button"}], "children": [{"name": "Lock"},
                    {"name": "Selected", "active": false}]})";
    }
    auto flag = [](bool b) { return b ? "true" : "false"; };
    EXPECT_TRUE(w.ctx.loadText(R"({"name": "Modes", "objects": [
      {"name": "Click", "components": [{"type": "AudioSource"}]},
      {"name": "Loading", "active": false, "children": [
        {"name": "Status", "components": [{"type": "Text"}]},
        {"name": "Bar", "components": [{"type": "Image", "fillAmount": 0}]}]},
      {"name": "Screen", "components": [{"type": "Script_ModeSelection", "clickSound": "Click",
        "Mode": ["Buttons/Mode0", "Buttons/Mode1", "Buttons/Mode2"], "Loading": "Loading",
        "loading_status": "Loading/Status", "Loading_Bar": "Loading/Bar", "Is_Load_Bar": true,
        "is_Load_Circle": true, "UnLock_Modes": )" +
                               std::string(flag(sw.unlockAll)) + R"(, "Lock_Modes": )" +
                               flag(sw.lockAll) + R"(, "Unlock_Limited": )" + flag(sw.limited) +
                               R"(, "No_Of_Modes": )" + std::to_string(sw.count) + R"(}]},
      {"name": "Buttons", "children": [)" +
                               buttons + R"(]}]})"));
    modes = w.ctx.component<Script_ModeSelection>("Screen");
    w.step();
  }
  // One letter per mode: "S" unlocked and selected, "u" unlocked, "l" locked (badge, disabled).
  std::string states() {
    std::string s;
    for (int i = 0; i < 3; ++i) {
      const std::string p = "Buttons/Mode" + std::to_string(i);
      const bool enabled = w.ctx.component<engine::Button>(p)->interactable;
      const bool badge = w.shown(p + "/Lock"), marker = w.shown(p + "/Selected");
      if (enabled && !badge) {
        s += marker ? 'S' : 'u';
      } else if (!enabled && badge && !marker) {
        s += 'l';
      } else {
        // A mix that fits no state, such as an enabled button still under its lock badge. No test
        // expects '?', so a half-updated button fails the comparison.
        s += '?';
      }
    }
    return s;
  }
  // The stored value of each mode, joined without separators. A missing key reads 0, and values
  // must stay below 10 to keep one character per mode; a store holding only 7 for mode 2 would
  // give "007".
  std::string keys() {
    std::string s;
    for (int i = 0; i < 3; ++i) {
      s += std::to_string(w.eng().store().getInt("Unlocked_Mode" + std::to_string(i)));
    }
    return s;
  }
};

}  // namespace

TEST(ModeSelection, TheSwitchesUnlockOrLockModesAndModeZeroStaysOpen) {
  struct Case {
    const char* name;
    Switches sw;
    const char* keys;
    const char* states;
  };
  // Every case starts with mode 2 stored as 7 (locked, and left alone unless a switch writes it).
  for (const Case& c : {
           Case{"fresh install", {}, "007", "Sll"},
           Case{"unlock all", {true, false, false, 0}, "111", "Suu"},
           Case{"lock all", {false, true, false, 0}, "100", "Sll"},
           Case{"first two", {false, false, true, 2}, "117", "Sul"},
           Case{"more than there are", {false, false, true, 4}, "107", "Sll"},
           Case{"two switches", {true, true, false, 0}, "107", "Sll"},
       }) {
    ModeScreen m(c.sw, [](engine::KeyValueStore& s) { s.setInt("Unlocked_Mode2", 7); });
    std::string expectedKeys = c.keys;
    // Mode 0 is stored as unlocked in every case, whatever the table says in its first place:
    // "007" is compared as "107" and, even with everything locked, mode 0 must read 1.
    expectedKeys[0] = '1';
    EXPECT_EQ(m.keys(), expectedKeys) << c.name;
    EXPECT_EQ(m.states(), c.states) << c.name;
  }
}

TEST(ModeSelection, ChoosingAModeStoresItMovesTheMarkerAndClicks) {
  ModeScreen m({true, false, false, 0});
  m.modes->Set_Mode(1);
  EXPECT_EQ(m.w.eng().store().getInt("MySelected_Mode"), 1);
  EXPECT_EQ(m.states(), "uSu");
  EXPECT_EQ(m.w.ctx.component<engine::AudioSource>("Click")->playCount(), 1);
}

TEST(ModeSelection, TheChosenModesSceneLoadsTwoSecondsAfterThePressWithProgress) {
  struct Case {
    int mode;
    int scene;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 4}}) {
    ModeScreen m({true, false, false, 0});
    m.w.eng().setAsyncLoadFrames(4);  // progress 0, 0.225, 0.45, 0.675, then done
    m.w.eng().store().setInt("MySelected_Mode", c.mode);
    auto* status = m.w.ctx.component<engine::Text>("Loading/Status");
    auto* bar = m.w.ctx.component<engine::Image>("Loading/Bar");
    ASSERT_TRUE(status && bar);
    const double pressedAt = m.w.eng().time().time();
    m.modes->LoadScene();
    EXPECT_TRUE(m.w.shown("Loading"));
    int frames = 0;
    // The status text stays empty until the load begins, so the loop measures the delay. The limit
    // of 200 frames, 4 s at 0.02 s each, ends the loop if no load ever starts. The tolerance below
    // is a little more than one frame.
    while (status->text.empty() && frames < 200) {
      m.w.step();
      ++frames;
    }
    EXPECT_NEAR(m.w.eng().time().time() - pressedAt, 2.0, 0.025) << "the load starts after 2 s";
    EXPECT_EQ(status->text, "0%");
    // Two frames on, the progress is 0.45. The label shows that as a share of 0.9, so 50%, while
    // the bar stands at 0.55: the two do not show the same number.
    m.w.step(2);
    EXPECT_EQ(status->text, "50%");
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.55f);
    // Two more frames pass 0.675 and finish the load. The label and bar belong to the scene being
    // left, so they are not read after this.
    m.w.step(2);
    EXPECT_EQ(m.w.eng().activeSceneIndex(), c.scene) << "mode " << c.mode;
  }
}

TEST(ModeSelection, AStoredModeWithoutASceneLoadsNothing) {
  ModeScreen m({true, false, false, 0});
  m.w.eng().store().setInt("MySelected_Mode", 2);
  m.modes->LoadScene();
  // Twice the 2 s delay, so a load that was merely waiting would have happened by now. The loading
  // display stays up although nothing loads.
  m.w.stepSeconds(4);
  EXPECT_EQ(m.w.eng().activeSceneName(), "Modes");
  EXPECT_TRUE(m.w.shown("Loading"));

  // An explicit scene index loads that scene.
  m.modes->LoadScene(2);
  // The 2 s delay plus room for the two frames a load takes in this world. The 2 is a build list
  // index here, not the mode number that found no scene above.
  m.w.stepSeconds(2.2f);
  EXPECT_EQ(m.w.eng().activeSceneIndex(), 2);
}
