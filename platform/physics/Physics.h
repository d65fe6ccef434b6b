#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <memory>
#include <vector>

namespace engine {

class Collider;
class PhysicsWorld;
class Rigidbody;

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

// Bits of Rigidbody::constraints: freeze movement or rotation along world axes.
enum Constraint : uint32_t {
  kFreezeNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

struct ContactPoint {
  Vec3 point;
  Vec3 normal;  // pointing from the other collider towards this object
  float separation = 0;
};

// What a contact callback receives, seen from the receiving object. The pointers are valid for the
// duration of the callback only.
struct Collision {
  Collider* collider = nullptr;        // the other collider
  GameObject* gameObject = nullptr;    // the other collider's object
  Rigidbody* rigidbody = nullptr;      // the other body, if any
  std::vector<ContactPoint> contacts;  // may be empty when a contact ends
  Vec3 relativeVelocity{0};            // other body's velocity minus this one's, before the step
};

// Surface response of a collider. Two touching surfaces use the average of their values.
struct PhysicsMaterial {
  float friction = 0.6f;
  float rollingFriction = 0.0f;
  float restitution = 0.0f;
};

namespace detail {
// Backend state of a component: never shared with a copy (a clone gets its own when enabled).
template <class T>
struct BackendPtr : std::shared_ptr<T> {
  BackendPtr() = default;
  BackendPtr(const BackendPtr&) : std::shared_ptr<T>() {}
  BackendPtr& operator=(const BackendPtr&) { return *this; }
  BackendPtr& operator=(std::shared_ptr<T> p) {
    std::shared_ptr<T>::operator=(std::move(p));
    return *this;
  }
};
}  // namespace detail

// A body moved by the simulation (or, kinematic, by its transform). It follows its transform when a
// script or a moving parent moves it, so a body parented to a moving platform rides it.
// Colliders on its object and on child objects move with it.
class Rigidbody : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Rigidbody>& t);

  float mass = 1;
  float drag = 0;             // linear, per second: v *= 1 / (1 + dt * drag) each step
  float angularDrag = 0.05f;  // same form, on the angular velocity
  bool useGravity = true;
  bool isKinematic = false;
  float maxAngularVelocity = 7;      // radians per second
  int constraints = kFreezeNone;     // Constraint bits
  bool continuousCollision = false;  // sweep fast bodies so they cannot pass through thin colliders

  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(Vec3 w);
  // Accumulated and applied at the next simulation step.
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  Vec3 position() const;
  Quat rotation() const;
  void setConstraints(uint32_t c);
  bool isSleeping() const;
  void wakeUp();

  // Pose between the last two physics steps (alpha = Time::physicsAlpha()), for drawing. False
  // until the body has been through two steps.
  bool renderPose(float alpha, Vec3& position, Quat& rotation) const;

  void onEnable() override;
  void onDisable() override;

  // Backend state owned by the physics world.
  struct Body;
  detail::BackendPtr<Body> body;

 private:
  friend class PhysicsWorld;
  Vec3 m_pendingVelocity{0};
  Vec3 m_pendingAngularVelocity{0};
  bool m_hasPendingVelocity = false, m_hasPendingAngularVelocity = false;
  // Per force mode, linear and angular: force, acceleration, impulse, velocity change.
  Vec3 m_force{0}, m_acceleration{0}, m_impulse{0}, m_velocityChange{0};
  Vec3 m_torque{0}, m_angularAcceleration{0}, m_angularImpulse{0}, m_angularVelocityChange{0};
  bool m_hasInput = false;
  Vec3 m_previousPosition{0}, m_currentPosition{0};
  Quat m_previousRotation{1, 0, 0, 0}, m_currentRotation{1, 0, 0, 0};
  int m_poseSteps = 0;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{0};
  PhysicsMaterial material;

  // The body this collider moves with: on its own object or the nearest ancestor.
  Rigidbody* attachedRigidbody() const;

  void onEnable() override;
  void onDisable() override;

  struct Shape;
  detail::BackendPtr<Shape> shape;
};

class SphereCollider : public Collider {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<SphereCollider>& t);

  float radius = 0.5f;
};

class BoxCollider : public Collider {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BoxCollider>& t);

  Vec3 size{1, 1, 1};
};

// Triangles of a mesh, or a built-in shape (sphere and box of size 1, cylinder of radius 0.5 and
// height 2, plane of 10 x 10 on XZ). Static or kinematic only: on a moving body its convex hull
// stands in.
class MeshCollider : public Collider {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<MeshCollider>& t);

  std::shared_ptr<Mesh> mesh;
};

}  // namespace engine
