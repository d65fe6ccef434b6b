#include "platform/physics/StaticsApartBroadphase.h"

#include <new>

namespace engine {
namespace {

// Pairs a new resting object with the moving objects it overlaps.
struct PairWithMoving : btDbvt::ICollide {
  btOverlappingPairCache* pairs;
  btDbvtProxy* proxy;
  void Process(const btDbvtNode* leaf) override {
    auto* other = static_cast<btDbvtProxy*>(leaf->data);
    if (other != proxy) pairs->addOverlappingPair(proxy, other);
  }
};

}  // namespace

btBroadphaseProxy* StaticsApartBroadphase::createProxy(const btVector3& aabbMin,
                                                       const btVector3& aabbMax, int shapeType,
                                                       void* userPtr, int collisionFilterGroup,
                                                       int collisionFilterMask,
                                                       btDispatcher* dispatcher) {
  const bool resting = (collisionFilterGroup & btBroadphaseProxy::StaticFilter) != 0 &&
                       (collisionFilterMask & btBroadphaseProxy::StaticFilter) == 0;
  if (!resting) {
    return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                         collisionFilterMask, dispatcher);
  }
  auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
      btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  const btDbvtVolume volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
  proxy->stage = STAGECOUNT;  // the resting stage: setAabb moves it back among the moving ones
  proxy->m_uniqueId = ++m_gid;
  proxy->leaf = m_sets[1].insert(volume, proxy);
  proxy->links[0] = nullptr;
  proxy->links[1] = m_stageRoots[STAGECOUNT];
  if (m_stageRoots[STAGECOUNT]) m_stageRoots[STAGECOUNT]->links[0] = proxy;
  m_stageRoots[STAGECOUNT] = proxy;
  // Its mask keeps it from pairing with other resting objects: only the moving tree is asked.
  PairWithMoving collide;
  collide.pairs = m_paircache;
  collide.proxy = proxy;
  m_sets[0].collideTV(m_sets[0].m_root, volume, collide);
  return proxy;
}

}  // namespace engine
