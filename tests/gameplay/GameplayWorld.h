/*
 * Builds a whole small level in one constructor on an engine it holds by value, and leaves plain
 * pointers to the pieces for tests to use. The controller comes first, because the checkpoints and
 * the ball are stored in its fields as they are made. Tests then pass hand-made contacts to the
 * pieces and move time on with the step helpers. The popup flag lives outside the world, in a
 * shared instance, so it is cleared on the way in and on the way out.
 */
#pragma once

// A small level built in code: a controller with the panels the ball touches, a ball with its rigid
// body, collider and controls, a checkpoint controller, and helpers to script contacts.

#include "gameplay/Ball1.h"
#include "gameplay/BallUserControl1.h"
#include "gameplay/CheckPoint.h"
#include "gameplay/Game_Manager.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"

#include <memory>
#include <string>

namespace gameplay_test {

// At 0.02 seconds a frame, 50 frames make one second.
constexpr float kFrame = 0.02f;

// The pointers own nothing: they refer to objects made in `eng` and must not be used once the
// world or the object is gone.
struct GameplayWorld {
  engine::Engine eng;
  LevelManager* lm = nullptr;
  engine::GameObject* ball = nullptr;
  Ball1* ballCtl = nullptr;
  BallUserControl1* control = nullptr;
  engine::Rigidbody* rb = nullptr;
  engine::SphereCollider* sphere = nullptr;
  CheckPointController* checkpoints = nullptr;
  engine::GameObject* start = nullptr;  // preset checkpoint

  engine::GameObject& panel(const std::string& name, bool active) {
    engine::GameObject& g = eng.createObject(name);
    g.setActive(active);
    return g;
  }

  // withCamera: a main camera looking along `cameraYaw`.
  explicit GameplayWorld(bool withCamera = true, float cameraYaw = 0) {
    engine::Log::setEcho(false);
    // The flag belongs to the shared manager and not to this world, so a value left true by an
    // earlier test would otherwise carry over.
    Game_Manager::Instance().IsPopup = false;
    if (withCamera) {
      engine::GameObject& camObj = eng.createObject("Main Camera");
      camObj.tag = "MainCamera";
      camObj.addComponent<engine::Camera>();
      camObj.transform().setEulerAngles(engine::Vec3(20, cameraYaw, 0));
    }
    engine::GameObject& ctrl = eng.createObject("Controller");
    lm = &ctrl.addComponent<LevelManager>();
    lm->BlockControls = panel("BlockControls", false);
    lm->WatchAd = panel("WatchAd", false);
    lm->Celebration = panel("Celebration", false);
    lm->Panel_Controls = panel("Panel_Controls", true);
    lm->Panel_GamePlay = panel("Panel_GamePlay", true);
    lm->Panel_LevelFailed = panel("Panel_LevelFailed", false);
    lm->Panel_LevelComplete = panel("Panel_LevelComplete", false);
    lm->Panel_GameComplete = panel("Panel_GameComplete", false);
    // Makes Star0, Star1 and Star2, all shown at the start.
    for (int i = 0; i < 3; ++i) lm->Star.push_back(panel("Star" + std::to_string(i), true));
    lm->GamePlay_Levels.push_back(panel("Level0", true));
    // A second, hidden level gives the controller somewhere to go after Level0.
    lm->GamePlay_Levels.push_back(panel("Level1", false));
    auto sfx = [&](const char* name) {
      return engine::Ref<engine::AudioSource>(
          eng.createObject(name).addComponent<engine::AudioSource>());
    };
    lm->Fail_Sfx = sfx("Fail_Sfx");
    lm->Complete_Sfx = sfx("Complete_Sfx");
    lm->Checkpoint_Sfx = sfx("Checkpoint_Sfx");

    engine::GameObject& cpc = eng.createObject("CheckPoints");
    checkpoints = &cpc.addComponent<CheckPointController>();
    start = &eng.createObject("Start");
    start->transform().setPosition(engine::Vec3(0, 1, 0));
    checkpoints->lastCheckPoint = *start;
    // `lm` was set above, so the link can be made directly, without the null checks that
    // GameplayContext needs.
    lm->checkPointControl = *checkpoints;

    ball = &eng.createObject("Ball");
    ball->tag = "Player";
    ball->transform().setPosition(engine::Vec3(0, 0.5f, 0));
    // Body and collider go on before the two scripts, so they are already there if a script looks
    // for them when it is added.
    rb = &ball->addComponent<engine::Rigidbody>();
    // Contacts are scripted here; the simulation must not add its own.
    rb->useGravity = false;
    sphere = &ball->addComponent<engine::SphereCollider>();
    ballCtl = &ball->addComponent<Ball1>();
    control = &ball->addComponent<BallUserControl1>();
    lm->Ball = *ball;
    lm->m_Rigidbody = *rb;
  }

  // A test that ends with the popup flag up does not pass it on to the next one.
  ~GameplayWorld() { Game_Manager::Instance().IsPopup = false; }

  // A tagged object with a box collider, as a contact partner, far from everything else.
  engine::GameObject& tagged(const std::string& name, const std::string& tag) {
    engine::GameObject& g = eng.createObject(name);
    g.tag = tag;
    // The counter goes up first, so partners land at x = 50, 100, 150 and so on, without
    // overlapping.
    g.transform().setPosition(engine::Vec3(50.0f * static_cast<float>(++m_partners), -500, 0));
    g.addComponent<engine::BoxCollider>();
    return g;
  }

  // The default normal points straight up, as when the ball lands on top of the partner. The
  // contact names `other`, so use it while that object exists.
  static engine::Collision contactWith(engine::GameObject& other, engine::Vec3 point,
                                       engine::Vec3 normal = engine::Vec3(0, 1, 0)) {
    engine::Collision c;
    c.gameObject = &other;
    c.collider = other.getComponent<engine::Collider>();
    c.contacts.push_back({point, normal, 0});
    return c;
  }

  int m_partners = 0;

  void step(int frames = 1, float dt = kFrame) { eng.stepFrames(frames, dt); }
  void stepSeconds(float s, float dt = kFrame) { eng.stepSeconds(s, dt); }
};

}  // namespace gameplay_test
