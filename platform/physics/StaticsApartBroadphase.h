#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

namespace engine {

// Bullet's tree broadphase, except that an object filed as static (static colliders, trigger
// volumes, kinematic bodies until they move) goes straight into the tree of resting objects and is
// tested only against moving ones. The stock broadphase first files every new object with the
// moving ones and tests it against everything for two steps, so thousands of overlapping trigger
// volumes cost the square of their number before the pair filter throws the pairs away.
class StaticsApartBroadphase : public btDbvtBroadphase {
 public:
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                 btDispatcher* dispatcher) override;
};

}  // namespace engine
