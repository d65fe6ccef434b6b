/*
 * Reacts to an object tagged as the player by using up the checkpoint and then recording it in its
 * controller as the latest one. The sound depends on the entry already there, so that test has to
 * come before the new one is written.
 */
#include "gameplay/CheckPoint.h"

#include "gameplay/LevelPlay.h"
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"

void CheckPoint::onTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  // Every collider of the checkpoint goes, so it cannot fire again.
  for (engine::Collider* own : gameObject().getComponents<engine::Collider>())
    engine().destroy(*own);
  if (engine::Transform* marker = transform().child(0)) marker->gameObject().setActive(false);

  CheckPointController* control = checkPointControl.get();
  if (!control) {
    engine::Log::warning("CheckPoint " + gameObject().name + ": no checkPointControl assigned");
    return;
  }
  // The first checkpoint of a level passes silently.
  if (control->lastCheckPoint) {
    // lastCheckPoint is still the earlier one here, so the second checkpoint reached is the first
    // to sound.
    if (LevelPlay* lm = LevelPlay::current()) lm->Play_Audio(lm->Checkpoint_Sfx.get());
  }
  control->lastCheckPoint = gameObject();
}

void CheckPoint::bindType([[maybe_unused]] engine::TypeBuilder<CheckPoint>& t) {
  t.field("checkPointControl", &CheckPoint::checkPointControl);
}
