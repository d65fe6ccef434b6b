/*
 * Checks that a panel follows the device's safe area and that vibration requests reach the device.
 * NotchedPhone sets the screen and its insets, loads a canvas with a panel, and counts
 * announcements through a listener. The tests then change the input, step a frame and compare the
 * panel's anchors, which are fractions of the screen size.
 */
#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "progression/SafeAreaDetection.h"
#include "progression/SafeAreaPanel.h"
#include "progression/Vibration.h"
#include "tests/progression/ProgressionWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace progression_test;

namespace {

// A landscape phone of 2340 x 1080 pixels with an 80-pixel notch at its left edge, a canvas, and a
// panel kept inside the safe area with a button at its top-left corner.
struct NotchedPhone {
  World w;
  int announced = 0;
  int token = 0;

  NotchedPhone() {
    w.eng().input().setScreen(2340, 1080);
    // The insets are in pixels and run left, right, bottom, top.
    w.eng().input().setSafeAreaInsets({80, 0, 0, 0});
    EXPECT_TRUE(w.ctx.loadText(R"({"name": "Hud", "objects": [
      {"name": "Watch", "components": [{"type": "SafeAreaDetection"}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720]},
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
       "children": [{"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
          "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "SafeAreaPanel"}],
         "children": [{"name": "Pause", "components": [{"type": "RectTransform",
           "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [80, 80]},
           {"type": "Image"}]}]}]}]})"));
    // The listener is added before the first step, so an announcement made in that step would be
    // counted.
    token = SafeAreaDetection::OnSafeAreaChanged.add([this](engine::Rect) { ++announced; });
    w.step();
  }
  // The event is static and outlives this object, while the listener captures this; without the
  // removal a later change would call into a destroyed fixture.
  ~NotchedPhone() { SafeAreaDetection::OnSafeAreaChanged.remove(token); }
  engine::RectTransform& panel() { return *w.ctx.component<engine::RectTransform>("Canvas/Panel"); }
};

}  // namespace

TEST(SafeArea, ANotchMovesThePanelsAnchorsAndWhatItHolds) {
  NotchedPhone p;
  EXPECT_FLOAT_EQ(p.panel().anchorMin.x, 80.0f / 2340.0f);
  EXPECT_FLOAT_EQ(p.panel().anchorMin.y, 0);
  EXPECT_FLOAT_EQ(p.panel().anchorMax.x, 1);
  EXPECT_FLOAT_EQ(p.panel().anchorMax.y, 1);
  EXPECT_EQ(p.panel().sizeDelta, engine::Vec2(0, 0)) << "offsets stay as the scene set them";
  const engine::Rect pause =
      p.w.ctx.component<engine::RectTransform>("Canvas/Panel/Pause")->screenRect();
  // The button is anchored and pivoted at the panel's top-left corner, so its left edge equals the
  // panel's, 80 pixels in.
  EXPECT_NEAR(pause.x, 80, 0.01) << "the corner button clears the notch";
  EXPECT_EQ(p.announced, 0) << "the area seen at creation is not announced";
}

TEST(SafeArea, AChangeIsAnnouncedOnceAndAHiddenPanelDoesNotFollow) {
  NotchedPhone p;
  // Turned to portrait: system bars of 63 pixels below and 66 above.
  p.w.eng().input().setScreen(1080, 2340);
  // Screen and insets both change before the next step, so they count as one change, and the two
  // further steps add none.
  p.w.eng().input().setSafeAreaInsets({0, 0, 63, 66});
  p.w.step(3);
  EXPECT_EQ(p.announced, 1);
  EXPECT_FLOAT_EQ(p.panel().anchorMin.x, 0);
  EXPECT_NEAR(p.panel().anchorMin.y, 0.0269, 1e-4);
  EXPECT_FLOAT_EQ(p.panel().anchorMax.x, 1);
  // The bars become fractions of the height: 63 / 2340 is about 0.0269 for the lower anchor, and 1
  // - 66 / 2340 about 0.9718 for the upper.
  EXPECT_NEAR(p.panel().anchorMax.y, 0.9718, 1e-4);

  p.w.at("Canvas/Panel")->setActive(false);
  p.w.eng().input().setSafeAreaInsets({0, 0, 0, 0});
  p.w.step();
  // The watcher sits on its own object, so it goes on announcing while the panel is hidden.
  EXPECT_EQ(p.announced, 2);
  EXPECT_NEAR(p.panel().anchorMin.y, 0.0269, 1e-4) << "hidden: not refitted";
  p.w.at("Canvas/Panel")->setActive(true);
  p.w.step();
  EXPECT_NEAR(p.panel().anchorMin.y, 0.0269, 1e-4) << "shown again: waits for the next change";
  // A new inset is needed to trigger an announcement, and the panel, active again, now refits to
  // it.
  p.w.eng().input().setSafeAreaInsets({0, 0, 100, 0});
  p.w.step();
  EXPECT_NEAR(p.panel().anchorMin.y, 100.0 / 2340.0, 1e-6);
}

TEST(VibrationHelper, DurationsPatternsAndCancelReachTheDevice) {
  World w;
  Vibration::Vibrate(30);
  Vibration::Vibrate(std::vector<int64_t>{0, 100, 50, 200}, -1);
  EXPECT_TRUE(w.eng().device().patternPlaying());
  Vibration::Cancel();
  EXPECT_FALSE(w.eng().device().patternPlaying());
  // The pattern alternates waits and pulses, so 100 is its first pulse. Cancel comes before any
  // step, and the 200 pulse is not recorded.
  EXPECT_EQ(w.eng().device().vibrations(), (std::vector<int64_t>{30, 100}));
  EXPECT_TRUE(Vibration::HasVibrator());
}
