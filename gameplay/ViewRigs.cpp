#include "gameplay/ViewRigs.h"

#include "platform/core/Engine.h"

namespace {

using engine::Transform;
using engine::Vec3;

// Puts every child camera mount back on its parent's origin.
void settleChildren(Transform& rig) {
  for (Transform* child : rig.children()) {
    child->setLocalPosition(Vec3(0));
    child->setLocalRotation(engine::math::identity());
  }
}

}  // namespace

void HoodCameraRig::FixShake() { startRoutine(FixShakeDelay(), "FixShakeDelay"); }

engine::Routine HoodCameraRig::FixShakeDelay() {
  for (float t = 0; t < fixDuration; t += engine().time().deltaTime()) {
    settleChildren(transform());
    co_await engine::nextFrame();
  }
}

void WheelCameraRig::FixShake() { startRoutine(FixShakeDelay(), "FixShakeDelay"); }

engine::Routine WheelCameraRig::FixShakeDelay() {
  for (float t = 0; t < fixDuration; t += engine().time().deltaTime()) {
    settleChildren(transform());
    co_await engine::nextFrame();
  }
}

void FixedCameraRig::onLateUpdate() {
  if (!canTrackNow || !target) return;
  transform().lookAt(target->position());
}

void CinematicCameraRig::onLateUpdate() {
  if (!pivot || !target) return;
  pivot->lookAt(target->position());
}

TIDERUN_REGISTER_COMPONENT(HoodCameraRig) {
  t.field("fixDuration", &HoodCameraRig::fixDuration);
  t.op("FixShake", &HoodCameraRig::FixShake);
}

TIDERUN_REGISTER_COMPONENT(WheelCameraRig) {
  t.field("fixDuration", &WheelCameraRig::fixDuration);
  t.op("FixShake", &WheelCameraRig::FixShake);
}

TIDERUN_REGISTER_COMPONENT(FixedCameraRig) {
  t.field("target", &FixedCameraRig::target);
  t.field("canTrackNow", &FixedCameraRig::canTrackNow);
}

TIDERUN_REGISTER_COMPONENT(CinematicCameraRig) {
  t.field("pivot", &CinematicCameraRig::pivot);
  t.field("target", &CinematicCameraRig::target);
  t.field("targetFOV", &CinematicCameraRig::targetFOV);
}

TIDERUN_REGISTER_COMPONENT(CameraTargetSettings) {
  t.field("distance", &CameraTargetSettings::distance);
  t.field("height", &CameraTargetSettings::height);
}
