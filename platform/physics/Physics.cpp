// Colliders: what a scene sets and their registration with the world, which builds their shapes
// (ColliderShapes.cpp). Rigidbody lives in Rigidbody.cpp, the simulation in PhysicsWorld.cpp.
#include "platform/physics/Physics.h"

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace engine {
namespace {

// T is the concrete collider, so each type binds the shared fields as its own. The material
// accessors return references, so a write lands in the component itself.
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

// Looked up on each call, not cached. The world's rebuild ignores the result if that body is not
// registered.
Rigidbody* Collider::attachedRigidbody() const {
  return gameObject().getComponentInParent<Rigidbody>();
}

// Assigns a fresh record and serial only; the geometry is built at the world's next rebuild.
void Collider::onEnable() { engine().physics().addCollider(*this); }

// The serial is only marked here, and the rebuild drops the entry. Enabling again first is fine,
// as the new registration has another serial.
void Collider::onDisable() { engine().physics().removeCollider(*this); }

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
