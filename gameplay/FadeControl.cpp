/*
 * Hides the component's own object through the current LevelPlay controller, or deactivates it
 * directly when none is registered. FadeOutTasks is a second bound name for that step.
 */
#include "gameplay/FadeControl.h"

#include "gameplay/LevelPlay.h"
#include "platform/core/GameObject.h"

void FadeControl::DisableMe() {
  if (LevelPlay* lm = LevelPlay::current()) {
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
