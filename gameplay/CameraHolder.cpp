/*
 * Keeps two angles and a distance and turns them into a pose that looks at Holder. onStart takes
 * the angles from the pose the object starts with, onLateUpdate changes them from mouse and wheel,
 * and place writes the transform. The transform is written only when a button drag or a changed
 * distance calls for it.
 */
#include "gameplay/CameraHolder.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"

#include <algorithm>

using engine::Vec3;
namespace math = engine::math;

// With limits -20 and 80, 370 wraps to 10 and stays there, while -30 is not wrapped and becomes
// -20.
float CameraHolder::ClampAngle(float angle, float min, float max) {
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return std::clamp(angle, min, max);
}

void CameraHolder::onStart() {
  Vec3 e = transform().eulerAngles();
  // The axes cross over: sideways mouse movement drives x, which turns the view about the vertical
  // axis.
  x = e.y;
  y = e.x;
}

void CameraHolder::place() {
  if (!Holder) {
    if (!m_warnedNoHolder) {
      engine::Log::warning("CameraHolder on " + gameObject().name +
                           ": no Holder assigned; camera stays");
      m_warnedNoHolder = true;
    }
    return;
  }
  engine::Quat rotation = math::euler(y, x, 0);
  // Backs off along the view axis, then shifts to the holder: with both angles 0 and distance 5
  // the camera stands at (0, 0, -5) from it.
  Vec3 position = rotation * Vec3(0, 0, -currDistance) + Holder->position();
  transform().setPositionAndRotation(position, rotation);
}

void CameraHolder::onLateUpdate() {
  engine::Input& input = engine().input();

  if (currDistance < 2) currDistance = 2;
  // A wheel value of 0.1 takes 2 off the distance, so 5 becomes 3.
  currDistance += input.getAxis("Mouse ScrollWheel") * -20.0f;

  if (Holder && (input.getMouseButton(0) || input.getMouseButton(1))) {
    // The corner grows with pixel density: 380 by 250 pixels up to 200 dpi, 760 by 500 at 400 dpi.
    float scale = input.dpi() >= 200.0f ? input.dpi() / 200.0f : 1.0f;
    engine::Vec2 p = input.mousePosition();  // origin bottom-left
    float fromTop = static_cast<float>(input.screenHeight()) - p.y;
    // The top-left corner holds on-screen buttons; drags there are not meant for the camera.
    if (p.x < 380.0f * scale && fromTop < 250.0f * scale) return;
    input.cursorVisible = false;
    input.cursorLocked = true;
    x += input.getAxis("Mouse X") * xRotate * 0.02f;
    y -= input.getAxis("Mouse Y") * yRotate * 0.02f;
    y = ClampAngle(y, yMinLimit, yMaxLimit);
    place();
  } else {
    input.cursorVisible = true;
    input.cursorLocked = false;
  }

  if (prevDistance != currDistance) {
    prevDistance = currDistance;
    place();
  }
}

void CameraHolder::bindType([[maybe_unused]] engine::TypeBuilder<CameraHolder>& t) {
  t.field("Holder", &CameraHolder::Holder);
  t.field("currDistance", &CameraHolder::currDistance);
  t.field("xRotate", &CameraHolder::xRotate);
  t.field("yRotate", &CameraHolder::yRotate);
  t.field("yMinLimit", &CameraHolder::yMinLimit);
  t.field("yMaxLimit", &CameraHolder::yMaxLimit);
  t.field("prevDistance", &CameraHolder::prevDistance);
}
