/*
 * Zeroes the local pose of the rig's direct children once per frame, until the summed frame time
 * reaches the given limit.
 */
#include "gameplay/CameraMount.h"

#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"

engine::Routine settleMounts(engine::Component& rig, const float& seconds) {
  for (float t = 0; t < seconds; t += rig.engine().time().deltaTime()) {
    for (engine::Transform* child : rig.transform().children()) {
      child->setLocalPosition(engine::Vec3(0));
      child->setLocalRotation(engine::math::identity());
    }
    co_await engine::nextFrame();
  }
}
