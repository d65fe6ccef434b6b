/*
 * Gives the physics world an empty private state and steps that move nothing.
 */
#include "platform/PhysicsWorld.h"

namespace engine {

struct PhysicsWorld::Impl {};

PhysicsWorld::PhysicsWorld(Engine&) : m_impl(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because unique_ptr must be able to delete it.
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::beginStep() {}
void PhysicsWorld::simulate(float) {}

}  // namespace engine
