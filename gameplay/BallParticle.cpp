/*
 * Gives the direct children that have a mesh renderer the first entry of GameManager's
 * materialsToApply, then destroys its own object two seconds later.
 */
#include "gameplay/BallParticle.h"

#include "gameplay/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/render/Rendering.h"

void BallParticle::onStart() {
  const auto& materials = GameManager::Instance().materialsToApply;
  if (materials.empty()) {
    engine::Log::warning("BallParticle on " + gameObject().name +
                         ": materialsToApply is empty; pieces keep their own material");
  } else {
    for (engine::Transform* child : transform().children()) {
      if (auto* r = child->gameObject().getComponent<engine::MeshRenderer>()) {
        r->setMaterial(materials.front());
      }
    }
  }
  // The call is made by name, so the string must match the one bindType registers. It is scheduled
  // even when there were no materials to apply.
  invoke("DestroyMe", 2.0f);
}

void BallParticle::DestroyMe() { engine().destroy(gameObject()); }

void BallParticle::bindType([[maybe_unused]] engine::TypeBuilder<BallParticle>& t) {
  t.op("DestroyMe", &BallParticle::DestroyMe);
}
