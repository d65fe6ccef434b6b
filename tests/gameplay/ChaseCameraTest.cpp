#include "gameplay/CameraTargetSettings.h"
#include "gameplay/ChaseCamera.h"
#include "gameplay/FixedCameraRig.h"
#include "gameplay/HoodCameraRig.h"
#include "gameplay/Level_Settings.h"
#include "tests/gameplay/GameplayContext.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Vec3;
using gameplay_test::GameplayContext;

namespace {

// A bare body for the camera to follow and a rig of pivot and camera; the chase goes on last, after
// the test has placed what it reads.
struct ChaseWorld : GameplayContext {
  engine::GameObject* rig = nullptr;
  engine::GameObject* pivot = nullptr;
  engine::Camera* camera = nullptr;
  ChaseCamera* chase = nullptr;

  ChaseWorld() {
    ball = &add("Ball");
    ball->transform().setPosition(Vec3(0, 0.5f, 0));
    rb = &ball->addComponent<engine::Rigidbody>();
    rb->useGravity = false;
    rig = &add("Rig");
    pivot = &add("Pivot", &rig->transform());
    camera = &add<engine::Camera>("Camera", &pivot->transform());
  }
  void addChase() {
    chase = &rig->addComponent<ChaseCamera>();
    chase->pivot = *pivot;
    chase->playerCar = ball->transform();
  }
};

}  // namespace

TEST(ChaseCamera, FindsItsCameraAndBindsOnTheFirstFrame) {
  ChaseWorld w;
  w.ball->addComponent<CameraTargetSettings>().distance = 9;
  w.addChase();
  EXPECT_EQ(w.chase->cam.get(), w.camera);
  w.step();
  EXPECT_EQ(w.chase->playerRigid.get(), w.rb);
  EXPECT_FLOAT_EQ(w.chase->TPSDistance, 9);
}

TEST(ChaseCamera, ThirdPersonFieldOfViewEasesTo55AtRest) {
  ChaseWorld w;
  w.addChase();
  w.step(300);
  EXPECT_NEAR(w.chase->targetFieldOfView, 55, 1e-4);
  EXPECT_NEAR(w.camera->fieldOfView, 55, 0.01);
  EXPECT_FLOAT_EQ(w.chase->TPSRotationDamping, 5);
  // Settled behind the ball at TPSDistance and TPSHeight, looking at it.
  Vec3 p = w.rig->transform().position();
  EXPECT_NEAR(p.z, -6, 1e-2);
  EXPECT_NEAR(p.y, 2.0f, 1e-2);
  Vec3 toBall = glm::normalize(Vec3(0, 1.5f, 0) - p);
  EXPECT_GT(glm::dot(w.rig->transform().forward(), toBall), 0.999f);
}

TEST(ChaseCamera, ClearingTheTargetFreezesTheRig) {
  ChaseWorld w;
  w.addChase();
  w.step(50);
  w.chase->playerCar.reset();
  Vec3 before = w.rig->transform().position();
  w.ball->transform().setPosition(Vec3(20, 0, 20));
  w.step(50);
  EXPECT_EQ(w.rig->transform().position(), before);
}

TEST(ChaseCamera, OrbitStartsAlongTheLevelStartHeading) {
  ChaseWorld w;
  LevelManager& lm = w.add<LevelManager>("Controller");
  auto& settings = w.add<Level_Settings>("Level");
  engine::GameObject& start = w.add("BallStart");
  start.transform().setEulerAngles(Vec3(0, 90, 0));
  settings.BallPosition = start.transform();
  lm.LevelSettings = settings;

  w.addChase();
  w.chase->useOrbitCameraMode = true;
  w.chase->ChangeCamera(ChaseCamera::ORBIT);
  w.step(2);
  EXPECT_FLOAT_EQ(w.chase->orbitX, 0);
  EXPECT_NEAR(w.rig->transform().eulerAngles().y, 90, 1e-3);
  Vec3 expected = w.ball->transform().position() + Vec3(-6, 1.4f, 0);
  EXPECT_NEAR(glm::length(w.rig->transform().position() - expected), 0, 1e-3);
  EXPECT_FLOAT_EQ(w.chase->targetFieldOfView, 50);
}

TEST(ChaseCamera, OrbitPitchStaysInsideTheLimitsForBothInputForms) {
  for (bool smooth : {false, true}) {
    for (float dir : {-1.0f, 1.0f}) {
      ChaseWorld w;
      w.addChase();
      w.chase->useSmoothOrbit = smooth;
      w.chase->ChangeCamera(ChaseCamera::ORBIT);
      w.input().setAxis(smooth ? "Vertical_Camera" : "Mouse Y", dir);
      float lo = 1e9f, hi = -1e9f;
      for (int i = 0; i < 400; ++i) {
        w.step();
        lo = std::min(lo, w.chase->orbitY);
        hi = std::max(hi, w.chase->orbitY);
      }
      EXPECT_GE(lo, -20.0f);
      EXPECT_LE(hi, 80.0f);
      EXPECT_NEAR(dir < 0 ? hi : lo, dir < 0 ? 80.0f : -20.0f, 0.01f) << smooth;
    }
  }
}

TEST(ChaseCamera, SmoothOrbitSettlesOnTheLastJoystickTarget) {
  ChaseWorld w;
  w.addChase();
  w.chase->useSmoothOrbit = true;
  w.chase->ChangeCamera(ChaseCamera::ORBIT);
  w.input().setAxis("Horizontal_Camera", 1);
  w.step(25);
  w.input().setAxis("Horizontal_Camera", 0);
  float target = w.chase->smoothedOrbitX;
  EXPECT_GT(target, 0);
  w.step(200);
  EXPECT_FLOAT_EQ(w.chase->smoothedOrbitX, target);
  EXPECT_NEAR(w.chase->orbitX, target, 1e-3);
  float settled = w.chase->orbitX;
  w.step(50);
  EXPECT_NEAR(w.chase->orbitX, settled, 1e-4);
}

TEST(ChaseCamera, UseOnlyWhenHoldIgnoresOrbitInput) {
  ChaseWorld w;
  w.addChase();
  w.chase->useOnlyWhenHold = true;
  w.chase->ChangeCamera(ChaseCamera::ORBIT);
  w.input().setAxis("Mouse X", 1);
  w.step(20);
  EXPECT_FLOAT_EQ(w.chase->orbitX, 0);
}

TEST(ChaseCamera, ChangeCameraCyclesThroughTheRigsThatExist) {
  ChaseWorld w;
  w.add<HoodCameraRig>("Hood", &w.ball->transform());
  w.add<FixedCameraRig>("Post");
  w.addChase();
  w.step();
  using M = ChaseCamera::CameraMode;
  // No wheel rig: the cycle skips it; cinematic, top and orbit are off by default.
  for (M expected : {ChaseCamera::FPS, ChaseCamera::FIXED, ChaseCamera::TPS, ChaseCamera::FPS}) {
    w.chase->ChangeCamera();
    EXPECT_EQ(w.chase->cameraMode, expected);
  }
  EXPECT_EQ(w.rig->transform().parent(), &w.chase->hoodCam->transform());
  EXPECT_FLOAT_EQ(w.chase->targetFieldOfView, 65);
  w.chase->ChangeCamera();
  EXPECT_EQ(w.rig->transform().parent(), &w.chase->fixedCam->transform());
  EXPECT_TRUE(w.chase->fixedCam->canTrackNow);
  EXPECT_EQ(w.chase->fixedCam->target.get(), &w.ball->transform());
  w.chase->ChangeCamera();
  EXPECT_EQ(w.rig->transform().parent(), nullptr);
  EXPECT_FALSE(w.chase->fixedCam->canTrackNow);
}

TEST(ChaseCamera, WithoutRigsTheDefaultCycleStaysOnThirdPerson) {
  ChaseWorld w;
  w.addChase();
  w.step();
  for (int i = 0; i < 3; ++i) {
    w.chase->ChangeCamera();
    EXPECT_EQ(w.chase->cameraMode, ChaseCamera::TPS);
  }
}

TEST(ChaseCamera, TopViewIsOrthographicAndSurvivesAPause) {
  ChaseWorld w;
  w.addChase();
  w.chase->useTopCameraMode = true;
  w.ball->transform().setPosition(Vec3(1, 0.5f, 1));
  w.step();
  w.chase->ChangeCamera(ChaseCamera::TOP);
  w.step(20);
  EXPECT_TRUE(w.camera->orthographic);
  EXPECT_NEAR(w.camera->orthographicSize, 10, 1e-3);
  EXPECT_EQ(w.pivot->transform().localPosition(), Vec3(0, 0, -100));
  w.time().setTimeScale(0);
  w.step(5);
  Vec3 p = w.rig->transform().position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}
