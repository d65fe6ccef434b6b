#pragma once

#include <cstddef>
#include <memory>

namespace engine {

class Collider;
class Rigidbody;

// The rigid-body world behind Rigidbody and the colliders. The engine drives it once per physics
// step: beginStep (bodies follow transforms moved by scripts or parents), the physics-step hooks,
// then simulate (integration, transforms written back, contact and trigger callbacks).
class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void beginStep();
  void simulate(float dt);

  // Called by the components when they become active and enabled or stop being so. The world
  // rebuilds what changed before the next step; nothing is freed while callbacks run.
  void addBody(Rigidbody& body);
  void removeBody(Rigidbody& body);
  void addCollider(Collider& collider);
  void removeCollider(Collider& collider);

  // Collision objects in the backend world (bodies, static colliders, trigger volumes).
  size_t objectCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
