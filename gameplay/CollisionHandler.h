#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

// The simple handler: every water or blade contact fails the level at once (no respawn), the boat
// completes it, moving platforms carry the object.
class CollisionHandler : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CollisionHandler>& t);

  engine::Ref<engine::GameObject> WaterSplash;

  void onContactBegin(const engine::Collision& c) override;
  void onContactStay(const engine::Collision& c) override;
  void onContactEnd(const engine::Collision& c) override;
};
