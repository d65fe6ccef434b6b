/*
 * Drives the device's vibration patterns and the input's safe area with hand-made values. Rumbles
 * stands in for the gamepad: its callbacks record each vibration and cancel, and frames() advances
 * the device by 20 ms steps. A pattern alternates pause and vibration in milliseconds, starting
 * with a pause, and the repeat index tells where a loop begins, with -1 for none.
 */
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/input/Input.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

struct Rumbles {
  Device device;
  std::vector<int64_t> rumbled;
  int cancels = 0;
  // The callbacks capture this, so a Rumbles must stay where it was built. The returned flag tells
  // the device whether a pad took the vibration.
  explicit Rumbles(bool gamepad) {
    Log::setEcho(false);
    device.onVibrate = [this, gamepad](int64_t ms) {
      if (gamepad) rumbled.push_back(ms);
      return gamepad;
    };
    device.onCancelVibration = [this] { ++cancels; };
  }
  // Fixed real-time frames of 20 ms.
  void frames(int n) {
    for (int i = 0; i < n; ++i) device.update(0.02f);
  }
};

TEST(DeviceVibration, APatternPlaysItsVibrationsInRealTimeAndEnds) {
  Rumbles r(true);
  r.device.vibrate({0, 100, 200, 300}, -1);
  EXPECT_EQ(r.rumbled, (std::vector<int64_t>{100})) << "a zero pause starts at once";
  r.frames(14);  // 280 ms: still in the pause after the first vibration
  EXPECT_EQ(r.rumbled.size(), 1u);
  r.frames(2);  // 320 ms
  EXPECT_EQ(r.rumbled, (std::vector<int64_t>{100, 300}));
  // 620 ms in all, past the pattern's end at 600 ms (100 + 200 + 300).
  r.frames(15);
  EXPECT_FALSE(r.device.patternPlaying());
  EXPECT_EQ(r.device.vibrations(), r.rumbled);
}

TEST(DeviceVibration, ARepeatedPatternLoopsFromItsIndexUntilCancelled) {
  Rumbles r(true);
  r.device.vibrate({50, 40, 60, 20}, 2);  // 50 pause, 40 on, then loop: 60 pause, 20 on
  r.frames(5);                            // 100 ms: the first vibration only
  EXPECT_EQ(r.rumbled, (std::vector<int64_t>{40}));
  r.frames(3);  // 160 ms: 50 + 40 + 60 -> the looped vibration
  EXPECT_EQ(r.rumbled, (std::vector<int64_t>{40, 20}));
  r.frames(4);  // 240 ms: 150 + 20 + 60 -> its second round
  EXPECT_EQ(r.rumbled, (std::vector<int64_t>{40, 20, 20}));
  r.device.cancelVibration();
  EXPECT_EQ(r.cancels, 2) << "a new pattern cancels the old one, then the explicit cancel";
  // A full second, over twelve loops of 80 ms, in which a pattern still running would add
  // vibrations.
  r.frames(50);
  EXPECT_EQ(r.rumbled.size(), 3u);
  EXPECT_FALSE(r.device.patternPlaying());
}

TEST(DeviceVibration, PatternsThatCouldNeverEndPlayOnceWithALogLine) {
  struct Case {
    std::vector<int64_t> pattern;
    int repeat;
    const char* logged;
  };
  // A loop over zero-length entries would never use up any time, and index 2 lies past the end of
  // a two-entry pattern.
  for (const Case& c : {Case{{0, 0, 0}, 1, "lasts 0 ms"}, Case{{10, 30}, 2, "repeat index 2"}}) {
    LogCapture log;
    Rumbles r(true);
    r.device.vibrate(c.pattern, c.repeat);
    r.frames(10);
    EXPECT_FALSE(r.device.patternPlaying()) << c.logged;
    EXPECT_TRUE(log.contains(c.logged));
  }
}

TEST(DeviceVibration, WithoutAGamepadEachVibrationIsLogged) {
  LogCapture log;
  Rumbles none(false);
  none.device.vibrate(30);
  EXPECT_TRUE(log.contains("vibration 30 ms: no gamepad to rumble"));
  log.clear();
  Rumbles pad(true);
  pad.device.vibrate(30);
  EXPECT_EQ(pad.rumbled, (std::vector<int64_t>{30}));
  EXPECT_FALSE(log.contains("vibration"));
}

TEST(SafeAreaInsets, ANotchIsTakenOffTheScreenAndFollowsSizeChanges) {
  Input input;
  input.setScreen(2340, 1080);
  input.setSafeAreaInsets({80, 0, 0, 0});
  EXPECT_EQ(input.safeArea(), (Rect{80, 0, 2260, 1080}));
  // The insets stay as set when the screen turns: 80 off the left of a 1080 width leaves 1000.
  input.setScreen(1080, 2340);
  EXPECT_EQ(input.safeArea(), (Rect{80, 0, 1000, 2340}));
  input.setSafeAreaInsets({-5, 0, 0, 5000});  // nonsense reads as nothing, or the whole screen
  EXPECT_EQ(input.safeArea(), (Rect{0, 0, 1080, 0}));
}

}  // namespace
}  // namespace engine
