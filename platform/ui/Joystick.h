#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/Ui.h"

#include <string>

namespace engine {

// On-screen stick on a user-interface object with a RectTransform. A press inside its rectangle
// grabs it; the offset of the pointer from the rectangle's centre, over `handleRange`, drives two
// virtual axes until release.
class Joystick : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Joystick>& t);

  float handleRange = 100;  // reference pixels of pointer travel for a full deflection
  float deadZone = 0.1f;    // axis values nearer 0 than this read as 0
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  Ref<RectTransform> handle;  // optional knob, moved to follow the pointer

  // Deflection as last written to the axes, each in [-1, 1].
  Vec2 value() const { return m_value; }
  bool held() const { return m_held; }

  void onPointerDown(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e) override;
  // Hiding the stick mid-drag must not leave the ball rolling.
  void onDisable() override;

 private:
  void track(Vec2 screen);
  void releaseStick();

  bool m_held = false;
  int m_pointerId = 0;
  Vec2 m_value{0};
  Vec2 m_handleRest{0};
};

// On-screen button that holds a virtual button while pressed.
class JoystickButton : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<JoystickButton>& t);

  std::string buttonName = "Jump";

  bool held() const { return m_held; }

  void onPointerDown(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e) override;
  void onDisable() override;

 private:
  bool m_held = false;
  int m_pointerId = 0;
};

}  // namespace engine
