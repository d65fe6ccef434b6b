/*
 * Drives the small camera mounts and posts. The hood and wheel rigs run a short routine that keeps
 * putting their children back on the mount, while the fixed and cinematic rigs turn towards a
 * target in the late update.
 */
#include "gameplay/ViewRigs.h"

#include "platform/core/Engine.h"

namespace {

using engine::Transform;
using engine::Vec3;

// Puts every child camera mount back on its parent's origin.
void settleChildren(Transform& rig) {
  // Local values are set, not world ones, so the children stay with a rig that is itself moving;
  // their scale is left alone.
  for (Transform* child : rig.children()) {
    child->setLocalPosition(Vec3(0));
    child->setLocalRotation(engine::math::identity());
  }
}

}  // namespace

void HoodCameraRig::FixShake() { startRoutine(FixShakeDelay(), "FixShakeDelay"); }

engine::Routine HoodCameraRig::FixShakeDelay() {
  // Resets every frame, not once, so a child moved in between is put back. With fixDuration 0.5
  // and frames of 0.25 s it resets twice, at t = 0 and t = 0.25; a duration of 0 resets nothing.
  for (float t = 0; t < fixDuration; t += engine().time().deltaTime()) {
    settleChildren(transform());
    co_await engine::nextFrame();
  }
}

void WheelCameraRig::FixShake() { startRoutine(FixShakeDelay(), "FixShakeDelay"); }

engine::Routine WheelCameraRig::FixShakeDelay() {
  // The reset comes before the wait, so even a duration shorter than one frame gives one reset.
  for (float t = 0; t < fixDuration; t += engine().time().deltaTime()) {
    settleChildren(transform());
    co_await engine::nextFrame();
  }
}

void FixedCameraRig::onLateUpdate() {
  // Without a target, or while tracking is off, the post keeps the rotation it last had.
  if (!canTrackNow || !target) return;
  transform().lookAt(target->position());
}

void CinematicCameraRig::onLateUpdate() {
  if (!pivot || !target) return;
  // Turns the pivot rather than this object, because the camera rides the pivot.
  pivot->lookAt(target->position());
}

void HoodCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<HoodCameraRig>& t) {
  t.field("fixDuration", &HoodCameraRig::fixDuration);
  t.op("FixShake", &HoodCameraRig::FixShake);
}

void WheelCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<WheelCameraRig>& t) {
  t.field("fixDuration", &WheelCameraRig::fixDuration);
  t.op("FixShake", &WheelCameraRig::FixShake);
}

void FixedCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<FixedCameraRig>& t) {
  t.field("target", &FixedCameraRig::target);
  t.field("canTrackNow", &FixedCameraRig::canTrackNow);
}

void CinematicCameraRig::bindType([[maybe_unused]] engine::TypeBuilder<CinematicCameraRig>& t) {
  t.field("pivot", &CinematicCameraRig::pivot);
  t.field("target", &CinematicCameraRig::target);
  t.field("targetFOV", &CinematicCameraRig::targetFOV);
}

void CameraTargetSettings::bindType([[maybe_unused]] engine::TypeBuilder<CameraTargetSettings>& t) {
  t.field("distance", &CameraTargetSettings::distance);
  t.field("height", &CameraTargetSettings::height);
}
