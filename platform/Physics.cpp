// Placeholder until the simulation lands: bodies keep the values they are given.
#include "platform/Physics.h"

#include "platform/GameObject.h"

namespace engine {

// The header only declares these two types; they are completed here, with no members.
struct Rigidbody::Body {};
struct Collider::Shape {};

// Reads back the last value set; forces added below do not change it.
Vec3 Rigidbody::velocity() const { return m_pendingVelocity; }
void Rigidbody::setVelocity(Vec3 v) { m_pendingVelocity = v; }
Vec3 Rigidbody::angularVelocity() const { return m_pendingAngularVelocity; }
void Rigidbody::setAngularVelocity(Vec3 w) { m_pendingAngularVelocity = w; }
// The mode is not looked at, so an impulse and a steady force go into the same sum.
void Rigidbody::addForce(Vec3 f, ForceMode) { m_force += f; }
void Rigidbody::addTorque(Vec3 t, ForceMode) { m_torque += t; }
// Taken from the transform, so there is no second copy of the position to keep in step.
Vec3 Rigidbody::position() const { return transform().position(); }
void Rigidbody::setConstraints(uint32_t c) { constraints = c; }
bool Rigidbody::isSleeping() const { return false; }
void Rigidbody::wakeUp() {}
void Rigidbody::onEnable() {}
void Rigidbody::onDisable() {}
// Looked up afresh on each call, so a collider moved under another parent finds its new body.
Rigidbody* Collider::attachedRigidbody() const { return gameObject().getComponentInParent<Rigidbody>(); }
void Collider::onEnable() {}
void Collider::onDisable() {}

}  // namespace engine
