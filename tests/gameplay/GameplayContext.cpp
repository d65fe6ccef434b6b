/*
 * Builds the pieces of a small level on the scene test context and keeps pointers to the shared
 * ones, so later builders and the tests can reach them. Controller, checkpoints and ball refer to
 * one another; each of their builders links whatever the others have already made, so the three
 * may be added in either order. Camera, obstacles and contact partners stay outside that wiring.
 */
#include "tests/gameplay/GameplayContext.h"

namespace gameplay_test {

engine::Camera& GameplayContext::addMainCamera(float yaw) {
  engine::GameObject& g = add("Main Camera");
  g.tag = "MainCamera";
  engine::Camera& camera = g.addComponent<engine::Camera>();
  g.transform().setEulerAngles(engine::Vec3(20, yaw, 0));
  return camera;
}

LevelManager& GameplayContext::addController() {
  auto panel = [&](const std::string& name, bool active) {
    engine::GameObject& g = add(name);
    g.setActive(active);
    return engine::Ref<engine::GameObject>(g);
  };
  lm = &add<LevelManager>("Controller");
  lm->BlockControls = panel("BlockControls", false);
  lm->WatchAd = panel("WatchAd", false);
  lm->Celebration = panel("Celebration", false);
  lm->Panel_Controls = panel("Panel_Controls", true);
  lm->Panel_GamePlay = panel("Panel_GamePlay", true);
  lm->Panel_LevelFailed = panel("Panel_LevelFailed", false);
  lm->Panel_LevelComplete = panel("Panel_LevelComplete", false);
  lm->Panel_GameComplete = panel("Panel_GameComplete", false);
  for (int i = 0; i < 3; ++i) lm->Star.push_back(panel("Star" + std::to_string(i), true));
  lm->GamePlay_Levels.push_back(panel("Level0", true));
  lm->GamePlay_Levels.push_back(panel("Level1", false));
  lm->Fail_Sfx = add<engine::AudioSource>("Fail_Sfx");
  lm->Complete_Sfx = add<engine::AudioSource>("Complete_Sfx");
  lm->Checkpoint_Sfx = add<engine::AudioSource>("Checkpoint_Sfx");
  // Checkpoints and ball made before the controller are linked here. Those made later link
  // themselves, because their builders look at `lm`.
  if (checkpoints) lm->checkPointControl = *checkpoints;
  // addBall sets `ball` and `rb` together, so a set `ball` is enough to dereference `rb` too.
  if (ball) {
    lm->Ball = *ball;
    lm->m_Rigidbody = *rb;
  }
  return *lm;
}

CheckPointController& GameplayContext::addCheckpoints() {
  checkpoints = &add<CheckPointController>("CheckPoints");
  start = &add("Start");
  start->transform().setPosition(engine::Vec3(0, 1, 0));
  checkpoints->lastCheckPoint = *start;
  if (lm) lm->checkPointControl = *checkpoints;
  return *checkpoints;
}

Ball1& GameplayContext::addBall(engine::Vec3 position) {
  ball = &add("Ball");
  ball->tag = "Player";
  ball->transform().setPosition(position);
  rb = &ball->addComponent<engine::Rigidbody>();
  rb->useGravity = false;
  sphere = &ball->addComponent<engine::SphereCollider>();
  ballCtl = &ball->addComponent<Ball1>();
  control = &ball->addComponent<BallUserControl1>();
  if (lm) {
    lm->Ball = *ball;
    lm->m_Rigidbody = *rb;
  }
  return *ballCtl;
}

ObstacleController& GameplayContext::addObstacle(const std::string& name) {
  auto& oc = add<ObstacleController>(name);
  oc.IsMovable = true;
  oc.X_Axis = oc.transform();
  oc.Y_Axis = oc.transform();
  oc.Z_Axis = oc.transform();
  return oc;
}

engine::GameObject& GameplayContext::tagged(const std::string& name, const std::string& tag) {
  engine::GameObject& g = add(name);
  g.tag = tag;
  // The counter goes up before use, so the first partner sits at x = 50 and the second at x = 100.
  // The spacing keeps their boxes apart and the depth keeps them off the level.
  g.transform().setPosition(engine::Vec3(50.0f * static_cast<float>(++m_partners), -500, 0));
  g.addComponent<engine::BoxCollider>();
  return g;
}

engine::Collision GameplayContext::contactWith(engine::GameObject& other, engine::Vec3 point,
                                               engine::Vec3 normal) {
  engine::Collision c;
  c.gameObject = &other;
  // Asking for the base type finds whatever collider the partner carries, such as the box that
  // `tagged` adds.
  c.collider = other.getComponent<engine::Collider>();
  c.contacts.push_back({point, normal, 0});
  return c;
}

BallLevel::BallLevel(bool withCamera, float cameraYaw) {
  if (withCamera) addMainCamera(cameraYaw);
  addController();
  addCheckpoints();
  addBall();
}

}  // namespace gameplay_test
