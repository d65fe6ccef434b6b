/*
 * Fits an object to the main camera when it is enabled, and changes nothing without a camera.
 */
#include "services/ScaleIcons.h"

#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"
#include "platform/render/Rendering.h"

void ScaleIcons::bindType(engine::TypeBuilder<ScaleIcons>&) {}

void ScaleIcons::onEnable() {
  engine::Camera* camera = engine::Camera::main(engine());
  if (!camera) return;
  const float s = camera->orthographicSize;
  // An orthographic size of 5 gives a scale of 900.
  transform().setLocalScale({s * 180, s * 180, 1});
  engine::Vec3 edge = camera->screenToWorldPoint({0, 0, 0});
  engine::Vec3 p = transform().position();
  transform().setPosition({edge.x, p.y, p.z});
}
