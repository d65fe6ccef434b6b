#pragma once

// The physics world's own records: what a Rigidbody and a Collider hold of the simulation, and the
// collision objects built from them. Internal to platform/physics/*.cpp: it brings in Bullet, which
// nothing outside those files may see (the platform library links it privately).

#include "platform/core/Math.h"
#include "platform/physics/Physics.h"

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct PhysicsActor;

inline btVector3 bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline Quat quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

struct Rigidbody::Body {
  PhysicsActor* actor = nullptr;
};

struct Collider::Shape {
  uint64_t serial = 0;  // registration order: the order contacts are reported in
  Ref<Collider> owner;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<float> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::unique_ptr<btTriangleInfoMap> edges;
  float innerRadius = 0;
};

// One collision object: a body with the colliders on it and below it, a static collider, or a
// trigger volume.
struct PhysicsActor {
  // What every step reads comes first, in one cache line: the step walks every actor and Bullet's
  // own work in between leaves little of them cached.
  enum class Kind : uint8_t { Body, Static, Trigger } kind = Kind::Static;
  bool kinematic = false;  // a kinematic body, or a static collider a script has moved
  float mass = -1;         // settings last handed to Bullet, with `material` and those below
  PhysicsMaterial material{-1, -1, -1};
  Ref<Rigidbody> rigidbody;       // Body: its owner; Trigger: the body it moves with, if any
  Ref<Collider> surface;          // the first shape's collider, whose material the object takes
  btRigidBody* rigid = nullptr;   // object, when it is a rigid body
  uint64_t stamp = 0;             // transform change stamp after our last write
  Quat poseRotation{1, 0, 0, 0};  // kinematic bodies: the turn their basis was built from

  std::shared_ptr<Rigidbody::Body> body;
  Ref<Collider> collider;                                // Static and Trigger: the one collider
  std::vector<std::shared_ptr<Collider::Shape>> shapes;  // compound child order
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> empty;
  std::unique_ptr<btCollisionObject> object;
  PhysicsActor* follow = nullptr;  // Trigger on a body: that body's actor
  btCollisionObject* ignoring = nullptr;
  btTransform followOffset = btTransform::getIdentity();
  float innerRadius = 0;
  btVector3 linearFactor{1, 1, 1}, angularFactor{1, 1, 1};
  btVector3 positionBefore{0, 0, 0};
  btQuaternion rotationBefore = btQuaternion::getIdentity();
  Vec3 velocityBefore{0};
  // Dynamic bodies: the local pose last written, and the displacement an ancestor's move owes it.
  Vec3 writtenLocalPosition{0};
  Quat writtenLocalRotation{1, 0, 0, 0};
  btVector3 carried{0, 0, 0};
  int gravity = -1;
  int constraints = -1;
  int ccd = -1;

  bool dynamic() const { return kind == Kind::Body && !kinematic; }
  Collider::Shape* shapeFor(int childIndex) const {
    if (compound && childIndex >= 0 && childIndex < static_cast<int>(shapes.size()))
      return shapes[static_cast<size_t>(childIndex)].get();
    return shapes.empty() ? nullptr : shapes.front().get();
  }
};

}  // namespace engine
