#pragma once

#include "platform/core/Object.h"
#include "platform/physics/Physics.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class btCollisionDispatcher;

namespace engine {

struct PhysicsActor;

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
  // Points of one collider pair found in this step's manifolds.
  struct Touch {
    uint64_t lo = 0, hi = 0;
    size_t order = 0;              // found order, so a pair split over manifolds keeps it
    Collider::Shape* a = nullptr;  // the lower serial
    Collider::Shape* b = nullptr;
    PhysicsActor* actorA = nullptr;
    PhysicsActor* actorB = nullptr;
    std::vector<ContactPoint> points;  // normals towards a
  };
  struct Event {
    enum Type { Begin, Stay, End, Enter, Exit } type;
    Ref<Collider> a, b;
    Ref<Rigidbody> bodyA, bodyB;
    const std::vector<ContactPoint>* points = nullptr;  // a touch of this step's, or none
    Vec3 velocityA{0}, velocityB{0};
  };

  // Positions in the object's component list of those with the hook, found once per object and
  // step: an object with thousands of colliders must not have them all walked for every event.
  struct Hooked {
    size_t count = 0;  // the object's components when they were looked at
    std::vector<size_t> trigger, contacts;
  };

  void findTouches(btCollisionDispatcher& dispatcher);
  void deliverSide(const Event& e, bool flip);
  const std::vector<size_t>& hooked(const Ref<GameObject>& target, bool trigger);

  std::vector<Pair> m_pairs;  // touching after the last step, sorted by (lo, hi)
  // Scratch kept from step to step with its capacity, so a step allocates nothing once warm.
  std::vector<Pair> m_now;
  std::vector<Touch> m_touches;  // the first m_touchCount are this step's
  size_t m_touchCount = 0;
  std::vector<Event> m_events;
  std::unordered_map<uint64_t, Hooked> m_hooked;  // by the object's handle; this step's only
  Collision m_collision;
};

}  // namespace engine
