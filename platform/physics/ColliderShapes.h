#pragma once

// Collision shapes built from colliders, and the contact smoothing their meshes need. Internal to
// platform/physics/*.cpp, like the records it fills.

#include "platform/physics/PhysicsActor.h"

namespace engine {

// World pose of a collider: its transform with the scaled centre offset.
btTransform colliderPose(const Collider& c);

// Builds the collider's shape at the given world scale; a mesh on a moving body becomes its convex
// hull (convexOnly). Returns false (after a log line) when the collider has nothing to collide
// with.
bool buildShape(Collider& c, Collider::Shape& s, Vec3 scale, bool convexOnly);

// Bullet's contact-added callback: smooths contacts against the inner edges of triangle meshes, so
// a ball rolling across two triangles does not hit the seam. Objects whose shape is a triangle mesh
// carry CF_CUSTOM_MATERIAL_CALLBACK so that Bullet calls it for their contacts.
bool smoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0,
                       int index0, const btCollisionObjectWrapper* w1, int partId1, int index1);

}  // namespace engine
