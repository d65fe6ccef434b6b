/*
 * Turns this object towards the target in the late update, while tracking is on and a target
 * exists.
 */
#include "gameplay/FixedCameraRig.h"

void FixedCameraRig::onLateUpdate() {
  if (!canTrackNow || !target) return;
  transform().lookAt(target->position());
}

void FixedCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<FixedCameraRig>& t) {
  t.field("target", &FixedCameraRig::target);
  t.field("canTrackNow", &FixedCameraRig::canTrackNow);
}
