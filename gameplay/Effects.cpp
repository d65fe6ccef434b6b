/*
 * Components that end up hiding or destroying their own object. BallParticle repaints its pieces
 * and then waits for a timed destroy, FadeControl hides through the LevelManager when there is
 * one, and self_Destruct picks immediate or delayed hiding from a stored value. Delayed steps are
 * requested by method name as text.
 */
#include "gameplay/Effects.h"

#include "gameplay/GameManager.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/render/Rendering.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"

void BallParticle::onStart() {
  const auto& materials = GameManager::Instance().materialsToApply;
  if (materials.empty()) {
    engine::Log::write("BallParticle on " + gameObject().name +
                       ": materialsToApply is empty; pieces keep their own material");
  } else {
    // Only direct children with a MeshRenderer are painted, and all of them get the first material
    // of the list.
    for (engine::Transform* child : transform().children()) {
      if (auto* r = child->gameObject().getComponent<engine::MeshRenderer>()) {
        r->setMaterial(materials.front());
      }
    }
  }
  // The method is named as text, so a rename of DestroyMe must also change this string and the one
  // in bindType.
  invoke("DestroyMe", 2.0f);
}

void BallParticle::DestroyMe() { engine().destroy(gameObject()); }

void FadeControl::DisableMe() {
  if (LevelManager* lm = LevelManager::Instance()) {
    lm->DisableObject(&gameObject());
  } else {
    gameObject().setActive(false);
  }
}

void FadeControl::FadeOutTasks() { DisableMe(); }

void self_Destruct::ActiveFalse() {
  if (engine().store().getInt("HowToPlay") == 1) {
    gameObject().setActive(false);
  } else {
    invoke("ActiveFalseDelay", 0.5f);
  }
}

void self_Destruct::ActiveFalseDelay() { gameObject().setActive(false); }

void BallParticle::bindType([[maybe_unused]] engine::TypeBuilder<BallParticle>& t) {
  t.op("DestroyMe", &BallParticle::DestroyMe);
}

void FadeControl::bindType([[maybe_unused]] engine::TypeBuilder<FadeControl>& t) {
  t.op("DisableMe", &FadeControl::DisableMe);
  t.op("FadeOutTasks", &FadeControl::FadeOutTasks);
}

void self_Destruct::bindType([[maybe_unused]] engine::TypeBuilder<self_Destruct>& t) {
  t.op("ActiveFalse", &self_Destruct::ActiveFalse);
  t.op("ActiveFalseDelay", &self_Destruct::ActiveFalseDelay);
}
