#include "gameplay/Game_Manager.h"
#include "gameplay/ObstacleController.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using engine::Vec3;

namespace {

constexpr float kDt = 0.02f;

struct ObstacleWorld {
  engine::Engine eng;
  engine::GameObject* piece;
  ObstacleController* oc;
  ObstacleWorld() {
    engine::Log::setEcho(false);
    Game_Manager::Instance().IsPopup = false;
    piece = &eng.createObject("Piece");
    oc = &piece->addComponent<ObstacleController>();
    oc->IsMovable = true;
    oc->X_Axis = piece->transform();
    oc->Y_Axis = piece->transform();
    oc->Z_Axis = piece->transform();
  }
  ~ObstacleWorld() { Game_Manager::Instance().IsPopup = false; }
  Vec3 pos() const { return piece->transform().localPosition(); }
};

}  // namespace

TEST(ObstacleController, StrokesBetweenMinusAndPlusMaxWithOneFrameOvershoot) {
  ObstacleWorld w;
  w.oc->Mx = true;
  w.oc->Max = 3;
  w.oc->Speed = 2;
  // Out to +3 (1.5 s), then full strokes of 6 units at 2/s, each end overshooting by a frame.
  std::vector<int> reversals;  // frames at which the direction flips
  float lo = 0, hi = 0;
  bool toggle = w.oc->Toggle;
  for (int f = 1; f <= 600; ++f) {
    w.eng.step(kDt);
    lo = std::min(lo, w.pos().x);
    hi = std::max(hi, w.pos().x);
    if (w.oc->Toggle != toggle) {
      toggle = w.oc->Toggle;
      reversals.push_back(f);
    }
    EXPECT_FLOAT_EQ(w.pos().y, 0);
  }
  EXPECT_GT(hi, 3.0f);
  EXPECT_LT(hi, 3.0f + 2 * 2 * kDt + 1e-3f);
  EXPECT_LT(lo, -3.0f);
  EXPECT_GT(lo, -3.0f - 2 * 2 * kDt - 1e-3f);
  ASSERT_GE(reversals.size(), 3u);
  for (size_t i = 1; i < reversals.size(); ++i) {
    float stroke = static_cast<float>(reversals[i] - reversals[i - 1]) * kDt;
    EXPECT_NEAR(stroke, 3.0f + 2 * kDt, 2.5f * kDt) << i;
  }
}

TEST(ObstacleController, OnlyTheFirstAxisWinsWhenSeveralAreSet) {
  ObstacleWorld w;
  w.oc->Mx = w.oc->My = true;
  w.oc->Max = 3;
  w.oc->Speed = 2;
  w.eng.stepFrames(20, kDt);
  EXPECT_FALSE(w.oc->My);
  EXPECT_GT(w.pos().x, 0.5f);
  EXPECT_FLOAT_EQ(w.pos().y, 0);
}

TEST(ObstacleController, SwingsBetweenATwelfthOfMaxAndMax) {
  ObstacleWorld w;
  w.oc->Rz = true;
  w.oc->Max = 60;
  w.oc->Speed = 40;
  float lo = 360, hi = 0;
  for (int f = 0; f < 1000; ++f) {
    w.eng.step(kDt);
    if (f < 100) continue;  // after the first swing out from 0
    float z = w.piece->transform().localEulerAngles().z;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  EXPECT_NEAR(lo, 5.0f, 40 * 2 * kDt);
  EXPECT_NEAR(hi, 60.0f, 40 * 2 * kDt);
  EXPECT_LT(lo, 5.0f + 1e-3f);
  EXPECT_GT(hi, 60.0f - 1e-3f);
}

TEST(ObstacleController, SwingBoundsAreTheWorldAngleUnderATiltedParent) {
  // A pendulum hung in a frame tilted 30 degrees: its bounds are read off its own Euler angle.
  ObstacleWorld w;
  engine::GameObject& frame = w.eng.createObject("Frame");
  frame.transform().setEulerAngles(Vec3(0, 0, 30));
  w.piece->transform().setParent(&frame.transform(), false);
  w.oc->Rz = true;
  w.oc->Max = 60;
  w.oc->Speed = 40;
  float lo = 360, hi = 0;
  for (int f = 0; f < 1000; ++f) {
    w.eng.step(kDt);
    if (f < 100) continue;
    float z = w.piece->transform().eulerAngles().z;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  EXPECT_NEAR(lo, 5.0f, 40 * 2 * kDt);
  EXPECT_NEAR(hi, 60.0f, 40 * 2 * kDt);
}

TEST(ObstacleController, SpinsAboutYInTheChosenDirection) {
  ObstacleWorld w;
  w.oc->Ry = true;
  w.oc->ToggleR = true;
  w.oc->Speed = 90;
  w.eng.stepFrames(25, kDt);  // half a second
  EXPECT_NEAR(w.piece->transform().localEulerAngles().y, 315.0f, 0.5f);
}

TEST(ObstacleController, PanelStopsItAndRealTimeCoversThePause) {
  ObstacleWorld w;
  w.oc->Mz = true;
  w.oc->Max = 100;
  w.oc->Speed = 1;
  w.oc->ignoreTimescale = true;
  w.eng.stepFrames(10, kDt);
  float before = w.pos().z;
  Game_Manager::Instance().IsPopup = true;
  w.eng.stepFrames(50, kDt);  // one second under a panel
  EXPECT_FLOAT_EQ(w.pos().z, before);
  Game_Manager::Instance().IsPopup = false;
  w.eng.step(kDt);
  EXPECT_NEAR(w.pos().z - before, 1.0f + kDt, 1e-3f);
}

TEST(ObstacleController, IgnoreTimescaleRunsThroughTimeScaleZero) {
  for (bool ignore : {false, true}) {
    ObstacleWorld w;
    w.oc->Mx = true;
    w.oc->Max = 100;
    w.oc->Speed = 1;
    w.oc->ignoreTimescale = ignore;
    w.eng.step(kDt);
    w.eng.time().setTimeScale(0);
    float before = w.pos().x;
    w.eng.stepFrames(50, kDt);
    EXPECT_NEAR(w.pos().x - before, ignore ? 1.0f : 0.0f, 1e-3f) << ignore;
  }
}

TEST(ObstacleController, NoFlagsOrSwitchedOffStaysStill) {
  ObstacleWorld w;
  w.oc->Speed = 5;
  w.oc->Max = 5;
  w.oc->moveUnitsPerSecond.value = Vec3(1, 1, 1);
  w.eng.stepFrames(10, kDt);
  EXPECT_EQ(w.pos(), Vec3(0));
  EXPECT_EQ(w.oc->moveUnitsPerSecond.value, Vec3(0));
  EXPECT_FALSE(w.oc->Tranx);

  w.oc->IsMovable = false;
  w.oc->Mx = true;
  w.eng.stepFrames(10, kDt);
  EXPECT_EQ(w.pos(), Vec3(0));
}

TEST(ObstacleController, WorldSpaceMovementIgnoresTheObjectsTurn) {
  ObstacleWorld w;
  w.piece->transform().setEulerAngles(Vec3(0, 90, 0));
  w.oc->Mx = true;
  w.oc->Max = 100;
  w.oc->Speed = 1;
  w.oc->moveUnitsPerSecond.space = engine::Space::World;
  w.eng.stepFrames(50, kDt);
  EXPECT_NEAR(w.piece->transform().position().x, 1.0f, 1e-3f);
  EXPECT_NEAR(w.piece->transform().position().z, 0.0f, 1e-3f);
}
