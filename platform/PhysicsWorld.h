#pragma once

#include <memory>

namespace engine {

class Engine;

// The rigid-body world behind Rigidbody and the colliders. The engine drives it once per physics
// step: beginStep (bodies follow transforms moved by scripts or parents), the physics-step hooks,
// then simulate (integration, transforms written back, contact and trigger callbacks).
class PhysicsWorld {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void beginStep();
  void simulate(float dt);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
