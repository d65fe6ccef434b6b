/*
 * Tests how an obstacle strokes, swings and spins, and what stops it. Each test adds one obstacle
 * to an otherwise empty context, sets its axis flag, range and speed, steps a known number of
 * frames and reads the transform. Expected values follow from speed times time, with a frame or
 * two of slack because a turn is noticed only once the bound has been passed.
 */
#include "gameplay/Game_Manager.h"
#include "tests/gameplay/GameplayContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using engine::Vec3;
using gameplay_test::GameplayContext;

namespace {

constexpr float kFrame = GameplayContext::kFrame;

Vec3 pos(const ObstacleController& oc) { return oc.transform().localPosition(); }

}  // namespace

TEST(ObstacleController, StrokesBetweenMinusAndPlusMaxWithOneFrameOvershoot) {
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  oc.Mx = true;
  oc.Max = 3;
  oc.Speed = 2;
  // Out to +3 (1.5 s), then full strokes of 6 units at 2/s, each end overshooting by a frame.
  std::vector<int> reversals;  // frames at which the direction flips
  float lo = 0, hi = 0;
  // Toggle flips when the obstacle turns round, so a change seen after a frame marks a reversal.
  bool toggle = oc.Toggle;
  // 600 frames are 12 seconds, with turns due near 1.5, 4.5, 7.5 and 10.5, which leaves enough
  // full strokes to measure.
  for (int f = 1; f <= 600; ++f) {
    w.step();
    lo = std::min(lo, pos(oc).x);
    hi = std::max(hi, pos(oc).x);
    if (oc.Toggle != toggle) {
      toggle = oc.Toggle;
      reversals.push_back(f);
    }
    EXPECT_FLOAT_EQ(pos(oc).y, 0);
  }
  EXPECT_GT(hi, 3.0f);
  // Two frames at 2 units a second cover 0.08 units, so the far end must lie between 3 and about
  // 3.08.
  EXPECT_LT(hi, 3.0f + 2 * 2 * kFrame + 1e-3f);
  EXPECT_LT(lo, -3.0f);
  EXPECT_GT(lo, -3.0f - 2 * 2 * kFrame - 1e-3f);
  ASSERT_GE(reversals.size(), 3u);
  // Starting at 1 measures only from one turn to the next and leaves out the shorter first run
  // from the centre.
  for (size_t i = 1; i < reversals.size(); ++i) {
    float stroke = static_cast<float>(reversals[i] - reversals[i - 1]) * kFrame;
    // A stroke of 6 units takes 3 seconds, and two frames of overshoot make 3.04. The tolerance of
    // 0.05 accepts 2.99 to 3.09.
    EXPECT_NEAR(stroke, 3.0f + 2 * kFrame, 2.5f * kFrame) << i;
  }
}

TEST(ObstacleController, OnlyTheFirstAxisWinsWhenSeveralAreSet) {
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  oc.Mx = oc.My = true;
  oc.Max = 3;
  oc.Speed = 2;
  w.step(20);
  // The controller itself clears the losing flag, so the choice of axis lasts.
  EXPECT_FALSE(oc.My);
  // 20 frames are 0.4 seconds, about 0.8 units at this speed.
  EXPECT_GT(pos(oc).x, 0.5f);
  EXPECT_FLOAT_EQ(pos(oc).y, 0);
}

TEST(ObstacleController, SwingsBetweenATwelfthOfMaxAndMax) {
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  oc.Rz = true;
  oc.Max = 60;
  oc.Speed = 40;
  float lo = 360, hi = 0;
  for (int f = 0; f < 1000; ++f) {
    w.step();
    // The way from 0 to 60 takes 1.5 seconds at 40 degrees a second. Skipping two seconds keeps
    // the start at 0 from being taken for the lower bound.
    if (f < 100) continue;  // after the first swing out from 0
    float z = oc.transform().localEulerAngles().z;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  // A twelfth of 60 is 5. The slack is two frames of turning, 1.6 degrees.
  EXPECT_NEAR(lo, 5.0f, 40 * 2 * kFrame);
  EXPECT_NEAR(hi, 60.0f, 40 * 2 * kFrame);
  // Each bound must be reached or passed, so turning round early fails even within the slack
  // above.
  EXPECT_LT(lo, 5.0f + 1e-3f);
  EXPECT_GT(hi, 60.0f - 1e-3f);
}

TEST(ObstacleController, SwingBoundsAreTheWorldAngleUnderATiltedParent) {
  // A pendulum hung in a frame tilted 30 degrees: its bounds are read off its own Euler angle.
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  engine::GameObject& frame = w.add("Frame");
  frame.transform().setEulerAngles(Vec3(0, 0, 30));
  oc.transform().setParent(&frame.transform(), false);
  oc.Rz = true;
  oc.Max = 60;
  oc.Speed = 40;
  float lo = 360, hi = 0;
  for (int f = 0; f < 1000; ++f) {
    w.step();
    if (f < 100) continue;
    // Reads the world angle. Inside the tilted frame the same swing runs from -25 to 30 degrees,
    // so bounds kept on the local angle would fail here.
    float z = oc.transform().eulerAngles().z;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  EXPECT_NEAR(lo, 5.0f, 40 * 2 * kFrame);
  EXPECT_NEAR(hi, 60.0f, 40 * 2 * kFrame);
}

TEST(ObstacleController, SpinsAboutYInTheChosenDirection) {
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  oc.Ry = true;
  oc.ToggleR = true;
  oc.Speed = 90;
  w.step(25);  // half a second
  // Half a second at 90 degrees a second is 45 degrees. With ToggleR set the turn is negative, and
  // -45 reads back as 315.
  EXPECT_NEAR(oc.transform().localEulerAngles().y, 315.0f, 0.5f);
}

TEST(ObstacleController, PanelStopsItAndRealTimeCoversThePause) {
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  oc.Mz = true;
  oc.Max = 100;
  oc.Speed = 1;
  oc.ignoreTimescale = true;
  w.step(10);
  float before = pos(oc).z;
  Game_Manager::Instance().IsPopup = true;
  w.step(50);  // one second under a panel
  EXPECT_FLOAT_EQ(pos(oc).z, before);
  Game_Manager::Instance().IsPopup = false;
  w.step();
  // The first frame after the panel covers the whole second of standstill plus its own 0.02, which
  // is 1.02 units at speed 1.
  EXPECT_NEAR(pos(oc).z - before, 1.0f + kFrame, 1e-3f);
}

TEST(ObstacleController, IgnoreTimescaleRunsThroughTimeScaleZero) {
  for (bool ignore : {false, true}) {
    GameplayContext w;
    ObstacleController& oc = w.addObstacle();
    oc.Mx = true;
    oc.Max = 100;
    oc.Speed = 1;
    oc.ignoreTimescale = ignore;
    w.step();
    // Set after one normal frame, so `before` is read from an obstacle already in motion.
    w.time().setTimeScale(0);
    float before = pos(oc).x;
    w.step(50);
    // 50 frames are one second of real time: one unit when the time scale is ignored, none when it
    // is obeyed.
    EXPECT_NEAR(pos(oc).x - before, ignore ? 1.0f : 0.0f, 1e-3f) << ignore;
  }
}

TEST(ObstacleController, NoFlagsOrSwitchedOffStaysStill) {
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  oc.Speed = 5;
  oc.Max = 5;
  // Preset to a non-zero value to show that, with no axis flag set, the controller clears it
  // instead of drifting along it.
  oc.moveUnitsPerSecond.value = Vec3(1, 1, 1);
  w.step(10);
  EXPECT_EQ(pos(oc), Vec3(0));
  EXPECT_EQ(oc.moveUnitsPerSecond.value, Vec3(0));
  EXPECT_FALSE(oc.Tranx);

  oc.IsMovable = false;
  // An axis is now chosen, so only the IsMovable switch is left to hold the obstacle still.
  oc.Mx = true;
  w.step(10);
  EXPECT_EQ(pos(oc), Vec3(0));
}

TEST(ObstacleController, WorldSpaceMovementIgnoresTheObjectsTurn) {
  GameplayContext w;
  ObstacleController& oc = w.addObstacle();
  // Turned by 90 degrees, the object's own x axis lies along world z, so movement in local space
  // would show up in z and not in x.
  oc.transform().setEulerAngles(Vec3(0, 90, 0));
  oc.Mx = true;
  oc.Max = 100;
  oc.Speed = 1;
  oc.moveUnitsPerSecond.space = engine::Space::World;
  w.step(50);
  EXPECT_NEAR(oc.transform().position().x, 1.0f, 1e-3f);
  EXPECT_NEAR(oc.transform().position().z, 0.0f, 1e-3f);
}
