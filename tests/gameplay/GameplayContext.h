#pragma once

// Gameplay pieces built in code on the scene test context. Each builder adds one part of a level
// and hooks it up to the parts already there, so a test adds only what it plays with:
//
//   GameplayContext w;
//   ObstacleController& oc = w.addObstacle();
//   oc.Ry = true;
//   oc.ToggleR = true;
//   oc.Speed = 90;
//   w.step(25);  // half a second
//   EXPECT_NEAR(oc.transform().localEulerAngles().y, 315.0f, 0.5f);
//
// BallLevel below is the usual whole level: camera, controller, checkpoints and ball.

#include "gameplay/Ball1.h"
#include "gameplay/BallUserControl1.h"
#include "gameplay/CheckPoint.h"
#include "gameplay/CheckPointController.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/ObstacleController.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "shell/LevelManager.h"
#include "tests/support/SceneTestContext.h"

#include <string>

namespace gameplay_test {

struct GameplayContext : tiderun::test::SceneTestContext {
  LevelManager* lm = nullptr;
  CheckPointController* checkpoints = nullptr;
  engine::GameObject* start = nullptr;  // the preset checkpoint
  engine::GameObject* ball = nullptr;
  engine::Rigidbody* rb = nullptr;
  engine::SphereCollider* sphere = nullptr;
  Ball1* ballCtl = nullptr;
  BallUserControl1* control = nullptr;

  // The main camera, pitched down 20 degrees and turned `yaw` about the vertical.
  engine::Camera& addMainCamera(float yaw = 0);
  // The controller with the panels, stars, levels and sounds the ball reaches: controls, game
  // play and the first level shown, every outcome panel hidden.
  LevelManager& addController();
  // The checkpoint controller; its last checkpoint is "Start", one metre up.
  CheckPointController& addCheckpoints();
  // The player's ball: a body without gravity (tests script its contacts), a sphere, the ball and
  // its controls.
  Ball1& addBall(engine::Vec3 position = engine::Vec3(0, 0.5f, 0));
  // A movable obstacle turning or shuttling about its own axes; the test picks which.
  ObstacleController& addObstacle(const std::string& name = "Piece");

  // A tagged object with a box collider, as a contact partner, far from everything else.
  engine::GameObject& tagged(const std::string& name, const std::string& tag);
  static engine::Collision contactWith(engine::GameObject& other, engine::Vec3 point,
                                       engine::Vec3 normal = engine::Vec3(0, 1, 0));

 private:
  int m_partners = 0;
};

// The level most gameplay tests play in: a main camera unless told otherwise, the controller, the
// checkpoints and the ball.
struct BallLevel : GameplayContext {
  explicit BallLevel(bool withCamera = true, float cameraYaw = 0);
};

}  // namespace gameplay_test
