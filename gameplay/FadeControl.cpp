#include "gameplay/FadeControl.h"

#include "platform/core/GameObject.h"
#include "shell/LevelManager.h"

void FadeControl::DisableMe() {
  if (LevelManager* lm = LevelManager::Instance()) {
    lm->DisableObject(&gameObject());
  } else {
    gameObject().setActive(false);
  }
}

void FadeControl::FadeOutTasks() { DisableMe(); }

void FadeControl::bindType([[maybe_unused]] engine::TypeBuilder<FadeControl>& t) {
  t.op("DisableMe", &FadeControl::DisableMe);
  t.op("FadeOutTasks", &FadeControl::FadeOutTasks);
}
