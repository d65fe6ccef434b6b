// Component side of the physics: scene registration, force accumulation and the drawing pose.
// Everything that talks to the simulation lives in PhysicsWorld.cpp.
#include "platform/physics/Physics.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace engine {
namespace {

PhysicsWorld* worldOf(const Component& c) {
  Engine* e = c.gameObject().engine();
  return e ? &e->physics() : nullptr;
}

template <class T>
void colliderFields(TypeBuilder<T>& t) {
  t.field("isTrigger", &Collider::isTrigger);
  t.field("center", &Collider::center);
  t.fieldAccess("material.friction", [](T& c) -> float& { return c.material.friction; });
  t.fieldAccess("material.rollingFriction",
                [](T& c) -> float& { return c.material.rollingFriction; });
  t.fieldAccess("material.restitution", [](T& c) -> float& { return c.material.restitution; });
}

}  // namespace

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
      m_force += f;
      break;
    case ForceMode::Acceleration:
      m_acceleration += f;
      break;
    case ForceMode::Impulse:
      m_impulse += f;
      break;
    case ForceMode::VelocityChange:
      m_velocityChange += f;
      break;
  }
  m_hasInput = true;
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
      m_torque += t;
      break;
    case ForceMode::Acceleration:
      m_angularAcceleration += t;
      break;
    case ForceMode::Impulse:
      m_angularImpulse += t;
      break;
    case ForceMode::VelocityChange:
      m_angularVelocityChange += t;
      break;
  }
  m_hasInput = true;
}

Vec3 Rigidbody::position() const { return transform().position(); }
Quat Rigidbody::rotation() const { return transform().rotation(); }

void Rigidbody::setConstraints(uint32_t c) {
  constraints = static_cast<int>(c);
  wakeUp();
}

bool Rigidbody::renderPose(float alpha, Vec3& position, Quat& rotation) const {
  if (m_poseSteps < 2) return false;
  position = math::lerp(m_previousPosition, m_currentPosition, alpha);
  rotation = math::slerp(m_previousRotation, m_currentRotation, alpha);
  return true;
}

void Rigidbody::onEnable() {
  if (PhysicsWorld* w = worldOf(*this)) w->addBody(*this);
}

void Rigidbody::onDisable() {
  if (PhysicsWorld* w = worldOf(*this)) w->removeBody(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  return gameObject().getComponentInParent<Rigidbody>();
}

void Collider::onEnable() {
  if (PhysicsWorld* w = worldOf(*this)) w->addCollider(*this);
}

void Collider::onDisable() {
  if (PhysicsWorld* w = worldOf(*this)) w->removeCollider(*this);
}

void Rigidbody::bindType([[maybe_unused]] engine::TypeBuilder<Rigidbody>& t) {
  t.field("mass", &Rigidbody::mass);
  t.field("drag", &Rigidbody::drag);
  t.field("angularDrag", &Rigidbody::angularDrag);
  t.field("useGravity", &Rigidbody::useGravity);
  t.field("isKinematic", &Rigidbody::isKinematic);
  t.field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
  t.field("constraints", &Rigidbody::constraints);
  t.field("continuousCollision", &Rigidbody::continuousCollision);
}

void SphereCollider::bindType([[maybe_unused]] engine::TypeBuilder<SphereCollider>& t) {
  colliderFields(t);
  t.field("radius", &SphereCollider::radius);
}

void BoxCollider::bindType([[maybe_unused]] engine::TypeBuilder<BoxCollider>& t) {
  colliderFields(t);
  t.field("size", &BoxCollider::size);
}

void MeshCollider::bindType([[maybe_unused]] engine::TypeBuilder<MeshCollider>& t) {
  colliderFields(t);
  t.field("mesh", &MeshCollider::mesh);
}

}  // namespace engine
