// One headless gameplay frame: the ball under the stick, 40 moving kinematic platforms and 10
// checkpoints, against the same world stepped by plain Bullet in the same run. Also the cost of the
// game's own components per frame (their hooks called directly, no simulation).
//
// The plain world starts every frame from the engine ball's recorded state (pose, velocities, the
// stick's push) and the platforms' recorded stroke, so both step the same contacts: the camera-
// relative stick and the ball riding a platform otherwise send the two balls down different paths,
// and the ratio would measure the paths rather than the engine.
#include "gameplay/Ball1.h"
#include "gameplay/BallUserControl1.h"
#include "gameplay/ChaseCamera.h"
#include "gameplay/CheckPoint.h"
#include "gameplay/CheckPointController.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/ObstacleController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "shell/LevelManager.h"

#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr float kStep = 0.02f;  // one physics step per frame
constexpr int kPlatforms = 40;
constexpr int kCheckpoints = 10;

engine::Vec3 platformPosition(int i) {
  return engine::Vec3(static_cast<float>((i % 8) * 6 - 21), 0.25f,
                      static_cast<float>((i / 8) * 8 + 6));
}

// The stick turns slowly so the ball keeps rolling over the ground and the platforms.
void stick(float t, float& h, float& v) {
  h = std::sin(t * 0.7f);
  v = std::cos(t * 0.7f);
}

struct Level {
  engine::Engine eng;
  engine::GameObject* ball = nullptr;
  engine::Rigidbody* rb = nullptr;
  LevelManager* lm = nullptr;
  std::vector<ObstacleController*> obstacles;
  std::vector<engine::Transform*> platforms;
  BallUserControl1* control = nullptr;
  ChaseCamera* chase = nullptr;
  int frame = 0;

  Level() {
    engine::Log::setEcho(false);
    Game_Manager::Instance().IsPopup = false;
    engine::GameObject& camRig = eng.createObject("Rig");
    engine::GameObject& pivot = eng.createObject("Pivot", &camRig.transform());
    engine::GameObject& camObj = eng.createObject("Main Camera", &pivot.transform());
    camObj.tag = "MainCamera";
    camObj.addComponent<engine::Camera>();

    lm = &eng.createObject("Controller").addComponent<LevelManager>();
    auto& cpc = eng.createObject("CheckPoints").addComponent<CheckPointController>();
    lm->checkPointControl = cpc;

    engine::GameObject& ground = eng.createObject("Ground");
    ground.transform().setPosition(engine::Vec3(0, -0.5f, 0));
    ground.addComponent<engine::BoxCollider>().size = engine::Vec3(400, 1, 400);

    for (int i = 0; i < kPlatforms; ++i) {
      // A platform strokes around its parent's origin, as a course places them.
      engine::GameObject& track = eng.createObject("Track");
      track.transform().setPosition(platformPosition(i));
      engine::GameObject& p = eng.createObject("Platform", &track.transform());
      p.tag = "Moveable";
      p.addComponent<engine::Rigidbody>().isKinematic = true;
      p.addComponent<engine::BoxCollider>().size = engine::Vec3(3, 0.5f, 3);
      auto& oc = p.addComponent<ObstacleController>();
      oc.IsMovable = true;
      oc.Mx = true;
      oc.X_Axis = p.transform();
      oc.Max = 3;
      oc.Speed = 2;
      oc.moveUnitsPerSecond.space = engine::Space::World;
      obstacles.push_back(&oc);
      platforms.push_back(&p.transform());
    }
    for (int i = 0; i < kCheckpoints; ++i) {
      engine::GameObject& c = eng.createObject("CheckPoint");
      c.transform().setPosition(engine::Vec3(static_cast<float>(i * 4 - 18), 1, -6));
      c.addComponent<engine::BoxCollider>().isTrigger = true;
      eng.createObject("Flag", &c.transform());
      c.addComponent<CheckPoint>().checkPointControl = cpc;
    }

    ball = &eng.createObject("Ball");
    ball->tag = "Player";
    ball->transform().setPosition(engine::Vec3(0, 0.5f, 0));
    rb = &ball->addComponent<engine::Rigidbody>();
    ball->addComponent<engine::SphereCollider>();
    ball->addComponent<Ball1>();
    control = &ball->addComponent<BallUserControl1>();
    lm->Ball = *ball;

    chase = &camRig.addComponent<ChaseCamera>();
    chase->pivot = pivot;
    chase->playerCar = ball->transform();

    eng.stepFrames(5, kStep);
    lm->Is_GameStarted = true;
  }

  void frameInput() {
    float h, v;
    stick(static_cast<float>(frame) * kStep, h, v);
    eng.input().setAxis("Horizontal", h);
    eng.input().setAxis("Vertical", v);
    // Keep the course bounded: back to the middle now and then.
    if (++frame % 600 == 0) {
      ball->transform().setParent(nullptr);
      ball->transform().setPosition(engine::Vec3(0, 0.5f, 0));
    }
  }
};

// What the engine's world held before a frame.
struct FrameState {
  engine::Vec3 position, velocity, angularVelocity, move;
  engine::Quat rotation;
  float stroke = 0;  // every platform is at the same point of its stroke
};

FrameState snapshot(const Level& level) {
  FrameState f;
  // The transform, not the body: a teleport or a carrying platform has moved it since the step.
  f.position = level.ball->transform().position();
  f.rotation = level.ball->transform().rotation();
  f.velocity = level.rb->velocity();
  f.angularVelocity = level.rb->angularVelocity();
  f.move = level.control->moveDirection();  // what this frame's fixed step pushes with
  f.stroke = level.platforms[0]->localPosition().x;
  return f;
}

constexpr int kTrackFrames = 3000;

// The engine's first frames, for the plain world to replay in a loop.
const std::vector<FrameState>& track() {
  static const std::vector<FrameState> frames = [] {
    Level level;
    std::vector<FrameState> out;
    for (int i = 0; i < kTrackFrames; ++i) {
      level.frameInput();
      out.push_back(snapshot(level));
      level.eng.step(kStep);
    }
    return out;
  }();
  return frames;
}

void BM_GameplayFrame(benchmark::State& state) {
  Level level;
  for (auto _ : state) {
    level.frameInput();
    level.eng.step(kStep);
  }
  benchmark::DoNotOptimize(level.ball->transform().position());
}

// The game's components alone: what they cost on top of the engine and the simulation.
void BM_GameLogic(benchmark::State& state) {
  Level level;
  Ball1* ball = level.ball->getComponent<Ball1>();
  for (auto _ : state) {
    level.frameInput();
    level.control->onFixedUpdate();
    for (ObstacleController* oc : level.obstacles) oc->onUpdate();
    level.control->onUpdate();
    level.chase->onUpdate();
    level.chase->onLateUpdate();
    benchmark::DoNotOptimize(ball);
  }
}

// Bullet set up as the engine sets it up: small contact pools, and bounds refreshed only for what
// moves.
btDefaultCollisionConstructionInfo pools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}

struct BulletWorld {
  btDefaultCollisionConfiguration config{pools()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape groundShape{btVector3(200, 0.5f, 200)};
  btBoxShape platformShape{btVector3(1.5f, 0.25f, 1.5f)};
  btBoxShape checkpointShape{btVector3(0.5f, 0.5f, 0.5f)};
  btSphereShape ballShape{0.5f};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btCollisionObject>> triggers;
  btRigidBody* ball = nullptr;

  // Flags go on before the body is added: Bullet files a body as static or moving when it is added.
  btRigidBody* add(btCollisionShape& shape, float mass, btVector3 at, bool kinematic = false) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    info.m_friction = 0.6f;  // the engine's default surface
    bodies.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody* b = bodies.back().get();
    if (kinematic) {
      b->setCollisionFlags((b->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
      b->setActivationState(DISABLE_DEACTIVATION);
    }
    world.addRigidBody(b);
    return b;
  }

  BulletWorld() {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
    add(groundShape, 0, btVector3(0, -0.5f, 0));
    for (int i = 0; i < kPlatforms; ++i) {
      engine::Vec3 p = platformPosition(i);
      add(platformShape, 0, btVector3(p.x, p.y, p.z), true);
    }
    for (int i = 0; i < kCheckpoints; ++i) {
      auto t = std::make_unique<btCollisionObject>();
      t->setCollisionShape(&checkpointShape);
      t->getWorldTransform().setOrigin(btVector3(static_cast<float>(i * 4 - 18), 1, -6));
      t->setCollisionFlags(t->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                           btCollisionObject::CF_STATIC_OBJECT);
      world.addCollisionObject(t.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      triggers.push_back(std::move(t));
    }
    ball = add(ballShape, 1, btVector3(0, 0.5f, 0));
    ball->setFriction(1.0f);
    ball->setRollingFriction(0.002f);
    ball->setCcdMotionThreshold(0.25f);
    ball->setCcdSweptSphereRadius(0.45f);
    ball->setSleepingThresholds(0.05f, 0.05f);
    ball->setDamping(0, 0);
  }

  [[gnu::noinline]] void step(const FrameState& f) {
    btTransform pose(btQuaternion(f.rotation.x, f.rotation.y, f.rotation.z, f.rotation.w),
                     btVector3(f.position.x, f.position.y, f.position.z));
    ball->setWorldTransform(pose);
    ball->setInterpolationWorldTransform(pose);
    ball->setLinearVelocity(btVector3(f.velocity.x, f.velocity.y, f.velocity.z));
    ball->setAngularVelocity(
        btVector3(f.angularVelocity.x, f.angularVelocity.y, f.angularVelocity.z));
    ball->applyTorque(btVector3(f.move.z, 0, -f.move.x) * 5.0f);
    ball->activate(true);
    for (int i = 0; i < kPlatforms; ++i) {
      btRigidBody* b = bodies[static_cast<size_t>(i + 1)].get();
      btTransform t = b->getWorldTransform();
      engine::Vec3 p = platformPosition(i);
      t.setOrigin(btVector3(p.x + f.stroke, p.y, p.z));
      b->setWorldTransform(t);
    }
    world.stepSimulation(kStep, 0);
    // Walk the contacts as a contact-reporting engine must.
    int n = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      n += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
    }
    benchmark::DoNotOptimize(n);
  }

  ~BulletWorld() {
    for (auto& t : triggers) world.removeCollisionObject(t.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

void BM_RawBullet(benchmark::State& state) {
  const std::vector<FrameState>& frames = track();
  BulletWorld w;
  size_t i = 0;
  for (auto _ : state) {
    w.step(frames[i]);
    if (++i == frames.size()) i = 0;
  }
  benchmark::DoNotOptimize(w.ball->getWorldTransform().getOrigin());
}

uint64_t threadNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Both worlds stepped in alternating blocks, so a busy machine slows both alike: the separate
// runs above can meet different loads and move the ratio by a tenth either way.
void interleaved(int blocks, int framesPerBlock) {
  const std::vector<FrameState>& frames = track();
  Level level;
  BulletWorld w;
  size_t at = 0;
  uint64_t engineNs = 0, rawNs = 0;
  for (int b = 0; b < blocks; ++b) {
    uint64_t t0 = threadNs();
    for (int i = 0; i < framesPerBlock; ++i) {
      level.frameInput();
      level.eng.step(kStep);
    }
    uint64_t t1 = threadNs();
    for (int i = 0; i < framesPerBlock; ++i) {
      w.step(frames[at]);
      if (++at == frames.size()) at = 0;
    }
    uint64_t t2 = threadNs();
    engineNs += t1 - t0;
    rawNs += t2 - t1;
  }
  double n = double(blocks) * framesPerBlock;
  std::printf(
      "gameplay frame, the two worlds in alternating blocks of %d frames: engine %.0f ns, raw "
      "Bullet %.0f ns, ratio %.2f\n",
      framesPerBlock, double(engineNs) / n, double(rawNs) / n,
      rawNs > 0 ? double(engineNs) / double(rawNs) : 0.0);
}

}  // namespace

BENCHMARK(BM_GameplayFrame);
BENCHMARK(BM_RawBullet);
BENCHMARK(BM_GameLogic);

// `--frames=N` steps both worlds N frames untimed, for counting instructions under callgrind
// (collect from engine::Engine::step and BulletWorld::step).
int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--frames=", 9) == 0) {
    int frames = std::atoi(argv[1] + 9);
    Level level;
    BulletWorld w;
    for (int i = 0; i < frames; ++i) {
      level.frameInput();
      FrameState f = snapshot(level);
      level.eng.step(kStep);
      w.step(f);
    }
    btVector3 raw = w.ball->getWorldTransform().getOrigin();
    std::printf("%d frames: ball at %.3f %.3f, raw Bullet's at %.3f %.3f\n", frames,
                level.ball->transform().position().x, level.ball->transform().position().z, raw.x(),
                raw.z());
    return 0;
  }
  bench::TimesReporter t = bench::runAll(argc, argv);
  double engine = t.cpu("BM_GameplayFrame"), raw = t.cpu("BM_RawBullet"),
         logic = t.cpu("BM_GameLogic");
  if (raw > 0) {
    std::printf(
        "gameplay frame: engine %.0f ns, raw Bullet %.0f ns, ratio %.2f; game components %.0f ns "
        "per frame (%.1f%% of the frame)\n",
        engine, raw, engine / raw, logic, engine > 0 ? 100.0 * logic / engine : 0.0);
  }
  interleaved(100, 200);
  return 0;
}
