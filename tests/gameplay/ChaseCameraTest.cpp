/*
 * Tests the chase camera in its different modes: third person, orbit, hood, fixed and top, and the
 * travel view that turns with the ball's motion. ChaseWorld supplies a ball without gravity and a
 * chain of rig, pivot and camera; addChase comes last, because the chase looks up parts of the
 * scene when it is added and on its first frame. TravelWorld builds on it and switches on the
 * travel options before a frame runs. The tests steer through input axes, the ball's velocity or
 * direct calls to ChangeCamera, then measure the rig against the ball.
 */
#include "gameplay/CameraDragArea.h"
#include "gameplay/CameraTargetSettings.h"
#include "gameplay/ChaseCamera.h"
#include "gameplay/FixedCameraRig.h"
#include "gameplay/HoodCameraRig.h"
#include "gameplay/Level_Settings.h"
#include "platform/physics/PhysicsWorld.h"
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
  // Call this after the rigs, level objects or settings the chase should find are in the scene.
  // The camera is found as soon as the component is added; the ball's body is bound on the first
  // frame.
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
  // Checked before any frame runs: the camera is not assigned by addChase, so the component must
  // have found it below the rig by itself.
  EXPECT_EQ(w.chase->cam.get(), w.camera);
  w.step();
  EXPECT_EQ(w.chase->playerRigid.get(), w.rb);
  // The value comes from the CameraTargetSettings on the ball, which replaces the chase's own
  // distance once the target is bound.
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
  // The view aims one metre above the ball's centre, at 0.5 + 1 = 1.5. A dot product over 0.999
  // allows an error of about 2.5 degrees.
  Vec3 toBall = glm::normalize(Vec3(0, 1.5f, 0) - p);
  EXPECT_GT(glm::dot(w.rig->transform().forward(), toBall), 0.999f);
}

TEST(ChaseCamera, ClearingTheTargetFreezesTheRig) {
  ChaseWorld w;
  w.addChase();
  w.step(50);
  w.chase->playerCar.reset();
  Vec3 before = w.rig->transform().position();
  // Moved far away, so a rig that still followed would be seen to move; the position is compared
  // exactly.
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
  // The heading of 90 comes from the level's start transform and not from the orbit angle, which
  // stays 0. Six metres behind a ball that faces +X gives the offset of -6 in x.
  EXPECT_FLOAT_EQ(w.chase->orbitX, 0);
  EXPECT_NEAR(w.rig->transform().eulerAngles().y, 90, 1e-3);
  Vec3 expected = w.ball->transform().position() + Vec3(-6, 1.4f, 0);
  EXPECT_NEAR(glm::length(w.rig->transform().position() - expected), 0, 1e-3);
  EXPECT_FLOAT_EQ(w.chase->targetFieldOfView, 50);
}

// Runs every pairing of input form and direction. The pitch is sampled on each frame, so a brief
// overshoot would fail as well. A negative axis raises orbitY to 80 and a positive one lowers it
// to -20; the last check makes sure that the limit was really reached.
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
  // smoothedOrbitX is the target that the stick moves, and orbitX is the angle that eases towards
  // it. After the release the target must stay put exactly while orbitX catches up.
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
    // Started from third person, four changes give hood, fixed, third person and hood again, so
    // the checks after the loop look at the hood view.
    w.chase->ChangeCamera();
    EXPECT_EQ(w.chase->cameraMode, expected);
  }
  // In this mode the rig hangs below the hood object, so it moves with the ball. Back in third
  // person it must have no parent again, or it would go on inheriting that motion.
  EXPECT_EQ(w.rig->transform().parent(), &w.chase->hoodCam->transform());
  EXPECT_FLOAT_EQ(w.chase->targetFieldOfView, 65);
  w.chase->ChangeCamera();
  EXPECT_EQ(w.rig->transform().parent(), &w.chase->fixedCam->transform());
  EXPECT_TRUE(w.chase->fixedCam->canTrackNow);
  EXPECT_EQ(w.chase->fixedCam->target.get(), &w.ball->transform());
  w.chase->ChangeCamera();
  EXPECT_EQ(w.rig->transform().parent(), nullptr);
  // Leaving the fixed view has to switch its tracking off again, or the post would go on following
  // the ball unseen.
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

// With the time scale at 0 the scaled frame time is 0 too. Dividing by it would give infinity or
// NaN, and such a value would stay in the rig's position, so the test asks for finite numbers
// after the pause.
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

namespace {

// The view of the shipped courses: turns with the ball's travel, looks ahead, orbits on input and
// pulls in before a wall.
struct TravelWorld : ChaseWorld {
  TravelWorld() {
    addChase();
    chase->followTravel = true;
    chase->travelMinSpeed = 1.5f;
    chase->lookAhead = 3;
    chase->orbitInThirdPerson = true;
    chase->avoidObstruction = true;
    chase->TPSDistance = 8;
    chase->TPSHeight = 2.5f;
  }
  // The heading from the rig to the ball, flat.
  float viewHeading() const {
    // The x difference goes first, so 0 degrees means looking along +Z and 90 along +X, the same
    // sense as a yaw angle.
    Vec3 d = ball->transform().position() - rig->transform().position();
    return std::atan2(d.x, d.z) * engine::math::kRad2Deg;
  }
  float flatDistance() const {
    Vec3 d = ball->transform().position() - rig->transform().position();
    d.y = 0;
    return glm::length(d);
  }
  // Rolls the ball at `velocity` for `seconds`, spinning it as a ball spins.
  void roll(Vec3 velocity, float seconds) {
    rb->setVelocity(velocity);
    // The spin has nothing to do with the direction of travel, so a camera that took its heading
    // from the ball's rotation would end up elsewhere.
    rb->setAngularVelocity(Vec3(3, 5, -2));
    stepSeconds(seconds);
  }
};

}  // namespace

TEST(ChaseCamera, TheTravelViewTurnsBehindTheBallsTravelNotItsSpin) {
  struct Case {
    Vec3 velocity;
    float heading;
  } cases[] = {{Vec3(0, 0, 4), 0}, {Vec3(4, 0, 0), 90}, {Vec3(-4, 0, 0), -90}, {Vec3(3, 0, 3), 45}};
  for (const Case& c : cases) {
    TravelWorld w;
    w.step();
    // Half speed is still about 2 metres a second, above the travelMinSpeed of 1.5, so the view
    // already starts to turn here.
    w.roll(c.velocity * 0.5f, 0.5f);  // turns gradually, never more than a little at once
    w.roll(c.velocity, 3);
    EXPECT_NEAR(engine::math::deltaAngle(w.viewHeading(), c.heading), 0, 2) << c.heading;
    EXPECT_NEAR(w.flatDistance(), std::sqrt(8.0f * 8.0f), 0.3f) << c.heading;
    // Looking ahead of the ball: it sits below the middle of the view.
    Vec3 toBall = glm::normalize(w.ball->transform().position() - w.rig->transform().position());
    Vec3 f = w.rig->transform().forward();
    // The ball's direction has a lower y than the view's own, which places it below the centre of
    // the picture.
    EXPECT_LT(toBall.y, f.y) << c.heading;
  }
}

TEST(ChaseCamera, BackingUpOrCreepingLeavesTheTravelViewWhereItLooks) {
  TravelWorld w;
  w.step();
  w.roll(Vec3(0, 0, 4), 2);
  ASSERT_NEAR(w.viewHeading(), 0, 2);
  // At 3 metres a second this is well above travelMinSpeed, so it is the direction, straight
  // towards the camera, that must leave the view alone. The next roll tests the speed limit on its
  // own.
  w.roll(Vec3(0, 0, -3), 1);  // straight back
  EXPECT_NEAR(w.viewHeading(), 0, 2);
  w.roll(Vec3(1, 0, 0), 2);  // slower than travelMinSpeed
  EXPECT_NEAR(w.viewHeading(), 0, 2);
}

TEST(ChaseCamera, TheRightStickOrbitsTheTravelViewAndItSettlesBehindAgain) {
  TravelWorld w;
  w.step();
  // Half a metre a second is below travelMinSpeed, so travel does not turn the view and the angle
  // measured next comes from the stick alone. Half a second at full stick gives 50 degrees.
  w.roll(Vec3(0, 0, 0.5f), 1);
  w.input().setAxis("Horizontal_Camera", 1);
  w.stepSeconds(0.5f);
  w.input().setAxis("Horizontal_Camera", 0);
  // 100 degrees a second at full stick.
  EXPECT_NEAR(w.viewHeading(), 50, 3);
  w.stepSeconds(1.0f);  // within the settle delay the view stays turned
  EXPECT_NEAR(w.viewHeading(), 50, 3);
  w.stepSeconds(3.0f);
  EXPECT_NEAR(w.viewHeading(), 0, 2);
}

TEST(ChaseCamera, ADragOverTheOpenScreenOrbitsTheTravelView) {
  TravelWorld w;
  auto& area = w.add<CameraDragArea>("Look");
  area.chaseCamera = *w.chase;
  w.step(10);
  engine::PointerEvent drag{};
  // 150 pixels at 0.2 degrees each make the 30 degrees expected below.
  drag.delta = engine::Vec2(150, 0);  // 0.2 degrees a pixel
  area.onDrag(drag);
  w.step();
  EXPECT_NEAR(w.viewHeading(), 30, 2);
  w.stepSeconds(5);
  EXPECT_NEAR(w.viewHeading(), 0, 2);
}

TEST(ChaseCamera, TheTravelViewPullsInRatherThanStandBehindAWall) {
  TravelWorld w;
  w.step(30);
  float open = glm::length(w.rig->transform().position() - w.ball->transform().position());
  EXPECT_GT(open, 8.0f);
  // A wall across the boom, four metres behind the ball.
  engine::GameObject& wall = w.add("Wall");
  wall.transform().setPosition(Vec3(0, 1, -4));
  wall.addComponent<engine::BoxCollider>().size = Vec3(10, 6, 0.5f);
  // Two frames must be enough: pulling in happens at once, while easing out again is gradual. The
  // wall's near face is at -4 + 0.25 = -3.75, and the lower bound of 1.4 keeps the camera from
  // being pulled into the ball.
  w.step(2);
  Vec3 cam = w.rig->transform().position();
  EXPECT_GT(cam.z, -3.75f) << "in front of the wall's face";
  EXPECT_GT(glm::length(cam - w.ball->transform().position()), 1.4f);
  engine::RaycastHit hit;
  EXPECT_FALSE(w.engine().physics().raycast(w.ball->transform().position(), cam, hit, w.rb));
  // Gone again, the camera eases back out.
  wall.setActive(false);
  w.step(5);
  float justAfter = glm::length(w.rig->transform().position() - w.ball->transform().position());
  // Five frames after the wall is gone the camera must still be more than a metre short of its
  // open distance, which shows that it does not jump back.
  EXPECT_LT(justAfter, open - 1);
  w.stepSeconds(3);
  EXPECT_NEAR(glm::length(w.rig->transform().position() - w.ball->transform().position()), open,
              0.05f);
}

TEST(ChaseCamera, ShownAgainAfterAFallTheTravelViewFacesTheLastCheckpoint) {
  TravelWorld w;
  auto& checkpoints = w.add<CheckPointController>("CheckPoints");
  engine::GameObject& flag = w.add("CheckPoint0");
  flag.transform().setEulerAngles(Vec3(0, 90, 0));
  checkpoints.lastCheckPoint = flag;
  w.step();
  w.roll(Vec3(0, 0, 4), 2);
  ASSERT_NEAR(w.viewHeading(), 0, 2);
  // Follows the order of a fall: the ball is hidden while frames pass, then moved, stopped and
  // shown. With no velocity left, travel cannot give a heading, so it has to come from the
  // checkpoint's yaw of 90.
  w.ball->setActive(false);
  w.step(10);
  w.ball->transform().setPosition(Vec3(0, 0.5f, 0));
  w.rb->setVelocity(Vec3(0));
  w.ball->setActive(true);
  // Only two frames are allowed, so the view has to jump to the new heading; the gradual turn used
  // for travel would not get there in time.
  w.step(2);
  EXPECT_NEAR(w.viewHeading(), 90, 1);
}
