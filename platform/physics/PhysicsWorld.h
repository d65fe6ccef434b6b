#pragma once

#include "platform/core/Math.h"

#include <cstddef>
#include <memory>

namespace engine {

class Collider;
class Rigidbody;
struct RaycastHit;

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

  // The nearest solid collider that a ray, or a sphere of `radius` swept along it, meets on its way
  // from `from` to `to`. Trigger volumes are left out, and so are the colliders moving with
  // `ignore`. The world is as the last step left it: what was shown, hidden or moved since counts
  // from the next step. False when nothing is met; `hit` is then untouched.
  bool raycast(Vec3 from, Vec3 to, RaycastHit& hit, const Rigidbody* ignore = nullptr) const;
  bool sphereCast(Vec3 from, Vec3 to, float radius, RaycastHit& hit,
                  const Rigidbody* ignore = nullptr) const;

  // Collision objects in the backend world (bodies, static colliders, trigger volumes).
  size_t objectCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
