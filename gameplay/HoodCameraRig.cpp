/*
 * Starts a routine that passes this rig to settleMounts with fixDuration, which is half a second
 * unless the scene sets it.
 */
#include "gameplay/HoodCameraRig.h"

#include "gameplay/CameraMount.h"

void HoodCameraRig::FixShake() { startRoutine(FixShakeDelay(), "FixShakeDelay"); }

engine::Routine HoodCameraRig::FixShakeDelay() { return settleMounts(*this, fixDuration); }

void HoodCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<HoodCameraRig>& t) {
  t.field("fixDuration", &HoodCameraRig::fixDuration);
  t.op("FixShake", &HoodCameraRig::FixShake);
}
