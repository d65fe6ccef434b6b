#pragma once

#include <memory>
#include <vector>

#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace engine {

class Collider;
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

// What a contact callback receives, seen from the receiving object.
struct Collision {
  Collider* collider = nullptr;       // the other collider
  GameObject* gameObject = nullptr;   // the other collider's object
  Rigidbody* rigidbody = nullptr;     // the other body, if any
  std::vector<ContactPoint> contacts; // may be empty when a contact ends
  Vec3 relativeVelocity{0};
};

// Surface response of a collider.
struct PhysicsMaterial {
  float friction = 0.6f;
  float rollingFriction = 0.0f;
  float restitution = 0.0f;
};

// A body moved by the simulation (or, kinematic, by its transform). It follows its transform when a
// script or a moving parent moves it, so a body parented to a moving platform rides it.
class Rigidbody : public Component {
 public:
  float mass = 1;
  float drag = 0;          // linear, per second
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  float maxAngularVelocity = 7;  // radians per second
  uint32_t constraints = kFreezeNone;
  bool continuousCollision = false;  // sweep fast bodies so they cannot pass through thin colliders

  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(Vec3 w);
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  Vec3 position() const;
  void setConstraints(uint32_t c);
  bool isSleeping() const;
  void wakeUp();

  void onEnable() override;
  void onDisable() override;

  // Backend state owned by the physics world.
  struct Body;
  std::shared_ptr<Body> body;

 private:
  friend class PhysicsWorld;
  Vec3 m_pendingVelocity{0};
  Vec3 m_pendingAngularVelocity{0};
  Vec3 m_force{0}, m_torque{0};
  Vec3 m_impulse{0}, m_angularImpulse{0};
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
  std::shared_ptr<Shape> shape;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};
};

// Triangles of a mesh; static or kinematic only.
class MeshCollider : public Collider {
 public:
  std::shared_ptr<Mesh> mesh;
};

}  // namespace engine
