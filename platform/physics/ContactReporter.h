#pragma once

#include "platform/core/Object.h"
#include "platform/physics/Physics.h"

#include <cstdint>
#include <vector>

class btCollisionDispatcher;

namespace engine {

// Contacts and trigger overlaps, found by comparing the collider pairs touching after one step with
// those of the step before: begin, stay and end for solid colliders, enter and exit for trigger
// volumes. Each is delivered to the components of both colliders' objects and of the bodies those
// colliders move with. Internal to the physics world.
class ContactReporter {
 public:
  // Once after every simulation step, with the world's dispatcher. The hooks it calls may add,
  // remove or destroy anything, even unload the scene.
  void report(btCollisionDispatcher& dispatcher);

 private:
  struct Pair {
    uint64_t lo = 0, hi = 0;  // shape serials, lower first
    Ref<Collider> a, b;
    Ref<Rigidbody> bodyA, bodyB;
    bool trigger = false;
  };
  std::vector<Pair> m_pairs;  // touching after the last step, sorted by (lo, hi)
};

}  // namespace engine
