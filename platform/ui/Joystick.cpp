/*
 * Turns pointer events on on-screen controls into virtual input. A press ties a control to one
 * pointer id, and other pointers are ignored until that one lifts or the component is disabled.
 * The stick recomputes its deflection from each accepted position, while the button just switches
 * its virtual button on and off.
 */
#include "platform/ui/Joystick.h"

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Joystick::onPointerDown(const PointerEvent& e) {
  if (m_held) return;  // one finger per stick
  m_held = true;
  m_pointerId = e.pointerId;
  // Read before tracking moves the knob, so that release can put it back.
  if (RectTransform* h = handle.get()) m_handleRest = h->anchoredPosition;
  track(e.position);
}

void Joystick::onDrag(const PointerEvent& e) {
  if (m_held && e.pointerId == m_pointerId) track(e.position);
}

void Joystick::onPointerUp(const PointerEvent& e) {
  if (m_held && e.pointerId == m_pointerId) releaseStick();
}

void Joystick::onDisable() {
  if (m_held) releaseStick();
}

void Joystick::track(Vec2 screen) {
  RectTransform* rect = getComponent<RectTransform>();
  if (!rect) return;
  Rect r = rect->screenRect();
  Vec2 centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  // Pointer positions are in screen pixels: a range of 100 at layout scale 2 takes 200 of them.
  float range = handleRange * rect->layoutScale();
  Vec2 offset = range > 0 ? (screen - centre) / range : Vec2(0);
  float length = glm::length(offset);
  // Limits the offset to the unit circle, keeping its direction: (3, 4) becomes (0.6, 0.8).
  if (length > 1) offset /= length;
  // The knob uses the offset from before the dead zone, so it still follows small movements.
  if (RectTransform* h = handle.get()) h->anchoredPosition = m_handleRest + offset * handleRange;
  // Cuts each axis separately without rescaling: with 0.1, (0.05, 0.6) becomes (0, 0.6).
  auto dead = [this](float v) { return std::abs(v) < deadZone ? 0.0f : v; };
  m_value = Vec2(dead(offset.x), dead(offset.y));
  Input& input = engine().input();
  input.setVirtualAxis(horizontalAxis, m_value.x);
  input.setVirtualAxis(verticalAxis, m_value.y);
}

void Joystick::releaseStick() {
  m_held = false;
  m_value = Vec2(0);
  if (RectTransform* h = handle.get()) h->anchoredPosition = m_handleRest;
  Input& input = engine().input();
  input.setVirtualAxis(horizontalAxis, 0);
  input.setVirtualAxis(verticalAxis, 0);
}

void JoystickButton::onPointerDown(const PointerEvent& e) {
  if (m_held) return;
  m_held = true;
  m_pointerId = e.pointerId;
  engine().input().setVirtualButton(buttonName, true);
}

void JoystickButton::onPointerUp(const PointerEvent& e) {
  if (!m_held || e.pointerId != m_pointerId) return;
  m_held = false;
  engine().input().setVirtualButton(buttonName, false);
}

// Clearing the hold here also makes a later pointer-up for the same press do nothing.
void JoystickButton::onDisable() {
  if (!m_held) return;
  m_held = false;
  engine().input().setVirtualButton(buttonName, false);
}

// The held state and deflection are left out, as they exist only during a press.
void Joystick::bindType([[maybe_unused]] engine::TypeBuilder<Joystick>& t) {
  t.field("handleRange", &Joystick::handleRange);
  t.field("deadZone", &Joystick::deadZone);
  t.field("horizontalAxis", &Joystick::horizontalAxis);
  t.field("verticalAxis", &Joystick::verticalAxis);
  t.field("handle", &Joystick::handle);
}

void JoystickButton::bindType([[maybe_unused]] engine::TypeBuilder<JoystickButton>& t) {
  t.field("buttonName", &JoystickButton::buttonName);
}

}  // namespace engine
