/*
 * Finds the first active, enabled LevelManager through the type registry and runs its Pause by
 * name, returning quietly when a check fails.
 */
#include "app/FocusPause.h"

#include "platform/core/Log.h"
#include "platform/core/TypeInfo.h"
#include "platform/engine/Engine.h"
#include "shell/LevelManager.h"

void pauseIfPlaying(engine::Engine& engine) {
  // A time scale of zero counts as already paused.
  if (engine.time().timeScale() == 0) return;
  const engine::TypeInfo* type = engine::TypeInfo::find("LevelManager");
  if (!type) return;
  const engine::Operation* pause = type->op("Pause", engine::ArgKind::None);
  if (!pause) return;
  for (const auto& object : engine.objects()) {
    if (!object->activeInHierarchy()) continue;
    engine::Component* c = object->getComponent(*type);
    if (!c || !c->enabled()) continue;
    // The first match decides: off the gameplay screen, no later object is tried.
    if (!static_cast<LevelManager*>(c)->IsGamePlay) return;
    engine::Log::info("focus lost: pausing");
    pause->call(*c, {});
    return;
  }
}
