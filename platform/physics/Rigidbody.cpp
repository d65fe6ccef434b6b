// Rigidbody: what a scene sets, the forces it gathers for the next step, the drawing pose, and the
// state that lives in the simulation (velocities, sleep).
#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsActor.h"
#include "platform/physics/PhysicsWorld.h"

namespace engine {
namespace {

// Null until the world has given the body an actor with a Bullet rigid body. A non-null result
// also proves that `body` and `body->actor` can be dereferenced, which the velocity setters rely
// on.
btRigidBody* rigidOf(const Rigidbody& r) {
  return r.body && r.body->actor ? r.body->actor->rigid : nullptr;
}

}  // namespace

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

void Rigidbody::onEnable() { engine().physics().addBody(*this); }

void Rigidbody::onDisable() { engine().physics().removeBody(*this); }

// Only adds to one sum per mode, so repeated calls before the sums are consumed accumulate: two
// Force calls of (0, 10, 0) leave m_force at (0, 20, 0) if it started at zero. Nothing reaches
// Bullet here, and the body is not woken.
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

// Until the world has built its body, velocities wait and are handed over when it does.
Vec3 Rigidbody::velocity() const {
  if (btRigidBody* b = rigidOf(*this)) return vec(b->getLinearVelocity());
  return m_pendingVelocity;
}

void Rigidbody::setVelocity(Vec3 v) {
  btRigidBody* b = rigidOf(*this);
  if (!b) {
    m_pendingVelocity = v;
    m_hasPendingVelocity = true;
    return;
  }
  // A kinematic body ignores the call; the value is dropped, not kept as pending.
  if (body->actor->kinematic) return;
  b->setLinearVelocity(bt(v) * body->actor->linearFactor);
  // Setting a velocity does not wake a sleeping Bullet body, so a non-zero one must do it here.
  // The test uses `v` before the factor is applied, and a zero leaves a sleeper asleep.
  if (v != Vec3(0)) b->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  if (btRigidBody* b = rigidOf(*this)) return vec(b->getAngularVelocity());
  return m_pendingAngularVelocity;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  btRigidBody* b = rigidOf(*this);
  if (!b) {
    m_pendingAngularVelocity = w;
    m_hasPendingAngularVelocity = true;
    return;
  }
  if (body->actor->kinematic) return;
  b->setAngularVelocity(bt(w) * body->actor->angularFactor);
  if (w != Vec3(0)) b->activate(true);
}

bool Rigidbody::isSleeping() const {
  btRigidBody* b = rigidOf(*this);
  // A body that merely wants to deactivate still counts as awake, as does one not yet built.
  return b && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::wakeUp() {
  // Passing true forces activation even for kinematic bodies, which Bullet would otherwise skip,
  // and restarts the sleep timer.
  if (btRigidBody* b = rigidOf(*this)) b->activate(true);
}

}  // namespace engine
