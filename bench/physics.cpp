// Physics step: 200 torque-driven spheres rolling on a triangle mesh floor, stepped through the
// engine (engine.step at 0.02 s: one physics step, transform sync, write-back, contact reports)
// against the same world built and stepped with Bullet directly in the same run.
#include "platform/physics/Physics.h"

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"

#include "bench/BenchReport.h"
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBalls = 200;
constexpr int kFloorCells = 40;
constexpr float kStep = 0.02f;

// Flat arrays, three floats to a vertex and three indices to a triangle, so Bullet can read them
// in place and the engine's mesh can be filled from the same numbers.
struct Floor {
  std::vector<float> vertices;
  std::vector<int> indices;
};

// Builds a 40 by 40 grid of unit cells centred on the origin at y = 0: 41 * 41 = 1681 vertices and
// 3200 triangles.
Floor floorGrid() {
  Floor f;
  float half = 0.5f * kFloorCells;
  for (int z = 0; z <= kFloorCells; ++z) {
    for (int x = 0; x <= kFloorCells; ++x)
      f.vertices.insert(f.vertices.end(), {float(x) - half, 0.0f, float(z) - half});
  }
  // Vertices lie row by row along x, so (2, 1) is index 1 * 41 + 2 = 43.
  auto at = [](int x, int z) { return z * (kFloorCells + 1) + x; };
  for (int z = 0; z < kFloorCells; ++z) {
    for (int x = 0; x < kFloorCells; ++x) {
      // Both triangles of a cell are wound so their normals point up, towards the balls.
      f.indices.insert(f.indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
      f.indices.insert(f.indices.end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
    }
  }
  return f;
}

engine::Vec3 start(int i) {
  return engine::Vec3(float(i % 20) * 1.1f - 11.0f, 0.5f + float(i / 100) * 1.2f,
                      float((i / 20) % 5) * 1.1f - 3.0f);
}

// Torque turning slowly with time, so the balls circle and keep meeting each other.
engine::Vec3 torqueAt(double t) {
  return engine::Vec3(std::cos(float(t)), 0, std::sin(float(t))) * 2.0f;
}

struct Driver : engine::Component {
  void onFixedUpdate() override {
    getComponent<engine::Rigidbody>()->addTorque(torqueAt(engine().time().time()));
  }
};

void BM_EngineStep(benchmark::State& state) {
  engine::Engine e;
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->shape = engine::Mesh::Shape::Triangles;
  Floor f = floorGrid();
  for (size_t i = 0; i < f.vertices.size(); i += 3)
    mesh->vertices.emplace_back(f.vertices[i], f.vertices[i + 1], f.vertices[i + 2]);
  mesh->indices.assign(f.indices.begin(), f.indices.end());
  e.createObject("Floor").addComponent<engine::MeshCollider>().mesh = mesh;
  for (int i = 0; i < kBalls; ++i) {
    engine::GameObject& b = e.createObject("Ball");
    b.transform().setPosition(start(i));
    b.addComponent<engine::SphereCollider>();
    b.addComponent<engine::Rigidbody>();
    b.addComponent<Driver>();
  }
  // One simulated second runs before timing; the raw world gets the same 50 steps.
  e.stepFrames(50, kStep);
  for (auto _ : state) e.step(kStep);
}

void BM_RawBullet(benchmark::State& state) {
  // Bullet's contact and material callbacks are process-wide; an engine installs ours, so both
  // worlds run with the same ones.
  engine::Engine installsCallbacks;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  world.setForceUpdateAllAabbs(false);

  Floor f = floorGrid();
  // Holds pointers into f rather than copies, so f must outlive the shape and stay unresized.
  btTriangleIndexVertexArray triangles(int(f.indices.size() / 3), f.indices.data(), 3 * sizeof(int),
                                       int(f.vertices.size() / 3), f.vertices.data(),
                                       3 * sizeof(float));
  btBvhTriangleMeshShape floorShape(&triangles, true);
  btTriangleInfoMap edges;
  // Records how neighbouring triangles meet, which Bullet's edge helper uses to correct contact
  // normals at shared edges. The shape keeps a pointer to the map.
  btGenerateInternalEdgeInfo(&floorShape, &edges);
  btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floorShape));
  // Bullet calls the contact-added callback only for pairs where a body carries this flag.
  floor.setCollisionFlags(floor.getCollisionFlags() |
                          btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  floor.setFriction(0.6f);
  world.addRigidBody(&floor);

  btSphereShape sphere(0.5f);
  btVector3 inertia;
  sphere.calculateLocalInertia(1, inertia);
  std::vector<std::unique_ptr<btRigidBody>> balls;
  for (int i = 0; i < kBalls; ++i) {
    engine::Vec3 p = start(i);
    auto b = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &sphere, inertia));
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    b->setFriction(0.6f);
    b->setSleepingThresholds(0.05f, 0.05f);
    world.addRigidBody(b.get());
    balls.push_back(std::move(b));
  }
  std::vector<btTransform> poses(kBalls);
  double t = 0;
  auto step = [&] {
    engine::Vec3 torque = torqueAt(t);
    for (auto& b : balls) {
      // Applied before every step because Bullet clears accumulated forces once a step ends.
      b->applyTorque(btVector3(torque.x, torque.y, torque.z));
      // Torque alone doesn't wake a sleeping body.
      b->activate(true);
    }
    // Zero substeps makes Bullet advance once by exactly kStep, instead of splitting time into its
    // default 1/60 s ticks.
    world.stepSimulation(kStep, 0);
    for (int i = 0; i < kBalls; ++i) {
      // What any game does after a step: clamp the spin, read the pose for drawing.
      btRigidBody& b = *balls[size_t(i)];
      // Damping of 0.05 per second: each step scales the spin by 1 / 1.001.
      btVector3 w = b.getAngularVelocity() * (1.0f / (1.0f + kStep * 0.05f));
      // Caps spin at 7 rad/s, comparing squares so the root is taken only when needed: a spin of
      // 10 is scaled by 0.7.
      if (w.length2() > 49) w *= 7 / w.length();
      b.setAngularVelocity(w);
      poses[size_t(i)] = b.getWorldTransform();
    }
    t += kStep;
  };
  for (int i = 0; i < 50; ++i) step();
  for (auto _ : state) {
    step();
    benchmark::DoNotOptimize(poses.data());
  }
  // The world holds raw pointers, and the balls, declared later, are destroyed before it, so they
  // must be taken out first.
  for (auto& b : balls) world.removeRigidBody(b.get());
  world.removeRigidBody(&floor);
}

}  // namespace

BENCHMARK(BM_EngineStep);
BENCHMARK(BM_RawBullet);

int main(int argc, char** argv) {
  bench::TimesReporter t = bench::runAll(argc, argv);
  double engine = t.cpu("BM_EngineStep"), raw = t.cpu("BM_RawBullet");
  // Guards the division below.
  if (raw > 0) {
    std::printf("physics step, %d balls: engine %.0f ns, raw Bullet %.0f ns, ratio %.2f\n", kBalls,
                engine, raw, engine / raw);
  }
  return 0;
}
