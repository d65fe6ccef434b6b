/*
 * Hides the object it sits on, with the stored HowToPlay flag choosing between now and later. Both
 * operations are bound, so a scene can call either one.
 */
#include "gameplay/self_Destruct.h"

#include "gameplay/ProgressKeys.h"
#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"

void self_Destruct::ActiveFalse() {
  if (progress::HowToPlay.get(engine().store()) == 1) {
    gameObject().setActive(false);
  } else {
    // Passes the method by name, the same string bindType binds below, so the two must be kept in
    // step.
    invoke("ActiveFalseDelay", 0.5f);
  }
}

void self_Destruct::ActiveFalseDelay() { gameObject().setActive(false); }

void self_Destruct::bindType([[maybe_unused]] engine::TypeBuilder<self_Destruct>& t) {
  t.op("ActiveFalse", &self_Destruct::ActiveFalse);
  t.op("ActiveFalseDelay", &self_Destruct::ActiveFalseDelay);
}
