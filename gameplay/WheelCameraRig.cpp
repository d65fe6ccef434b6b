/*
 * Starts a timed routine that holds the camera on the wheel mount; the holding itself is done by
 * the shared settleMounts, which is given this rig and its fixDuration.
 */
#include "gameplay/WheelCameraRig.h"

#include "gameplay/CameraMount.h"

void WheelCameraRig::FixShake() { startRoutine(FixShakeDelay(), "FixShakeDelay"); }

engine::Routine WheelCameraRig::FixShakeDelay() { return settleMounts(*this, fixDuration); }

void WheelCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<WheelCameraRig>& t) {
  t.field("fixDuration", &WheelCameraRig::fixDuration);
  t.op("FixShake", &WheelCameraRig::FixShake);
}
