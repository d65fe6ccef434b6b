/*
 * Turns the pivot toward the target in each late update, once both are set; ChaseCamera supplies
 * the target.
 */
#include "gameplay/CinematicCameraRig.h"

void CinematicCameraRig::onLateUpdate() {
  if (!pivot || !target) return;
  pivot->lookAt(target->position());
}

void CinematicCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<CinematicCameraRig>& t) {
  t.field("pivot", &CinematicCameraRig::pivot);
  t.field("target", &CinematicCameraRig::target);
  t.field("targetFOV", &CinematicCameraRig::targetFOV);
}
