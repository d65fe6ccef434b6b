/*
 * Merges device state with the values that on-screen widgets set, and finds presses and releases
 * by comparing two frames. poll moves device state along: the current state becomes the previous
 * one, the source updates m_next, and a copy of that becomes current. Virtual axes and buttons
 * skip this step and are read as they stand. The safe areas are kept apart from it, worked out
 * again when the screen size or an inset changes.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
// The maps compare with std::less<>, so find takes the string_view without building a string. A
// name never set gives the fallback and adds no entry.
template <class Map, class V>
V lookup(const Map& m, std::string_view name, V fallback) {
  auto it = m.find(name);
  return it == m.end() ? fallback : it->second;
}
}  // namespace

float Input::getAxis(std::string_view name) const {
  float device = lookup(m_state.axes, name, 0.0f);
  float onScreen = lookup(m_virtualAxes, name, 0.0f);
  // The value farther from zero wins with its sign: device 0.3 against on-screen -0.8 gives -0.8.
  // On a tie the device's value stands.
  float v = std::abs(device) >= std::abs(onScreen) ? device : onScreen;
  return std::clamp(v, -1.0f, 1.0f);
}

bool Input::getButton(std::string_view name) const {
  return lookup(m_state.buttons, name, false) || lookup(m_virtualButtons, name, false);
}

// Device and widget count as one button: if one held it last frame and the other holds it now,
// that is no new press.
bool Input::getButtonDown(std::string_view name) const {
  bool was =
      lookup(m_previous.buttons, name, false) || lookup(m_previousVirtualButtons, name, false);
  return getButton(name) && !was;
}

bool Input::getKey(Key key) const { return m_state.keys.count(key) > 0; }
bool Input::getKeyDown(Key key) const { return getKey(key) && m_previous.keys.count(key) == 0; }

bool Input::getMouseButton(int button) const {
  if (button < 0 || button > 2) return false;
  return m_state.pointerButtons[static_cast<size_t>(button)];
}
// getMouseButton comes first because it is false outside 0..2, and && then skips the array index.
bool Input::getMouseButtonDown(int button) const {
  return getMouseButton(button) && !m_previous.pointerButtons[static_cast<size_t>(button)];
}
bool Input::getMouseButtonUp(int button) const {
  if (button < 0 || button > 2) return false;
  return !getMouseButton(button) && m_previous.pointerButtons[static_cast<size_t>(button)];
}

void Input::setScreen(int width, int height, float dpi) {
  m_screenWidth = width;
  m_screenHeight = height;
  m_dpi = dpi;
  // Works out both safe areas for the new size, replacing a rectangle given to setSafeArea.
  setSafeAreaInsets(m_insets);
}

void Input::setSafeAreaInsets(Insets insets) {
  auto clampInset = [](float v) { return v > 0 ? v : 0.0f; };  // NaN and negatives read as 0
  m_insets = {clampInset(insets.left), clampInset(insets.right), clampInset(insets.bottom),
              clampInset(insets.top)};
  updateSafeArea();
}

void Input::setReservedInsets(Insets reserved) {
  auto clampInset = [](float v) { return v > 0 ? v : 0.0f; };
  m_reserved = {clampInset(reserved.left), clampInset(reserved.right), clampInset(reserved.bottom),
                clampInset(reserved.top)};
  updateSafeArea();
}

void Input::updateSafeArea() {
  const float w = static_cast<float>(m_screenWidth);
  const float h = static_cast<float>(m_screenHeight);
  // Insets wider than the screen give an empty area, not a negative one: at width 1000, left 600
  // and right 500 give x 600 and width 0.
  auto area = [&](float left, float right, float bottom, float top) {
    const float x = std::min(left, w);
    const float y = std::min(bottom, h);
    return Rect{x, y, std::max(0.0f, w - x - right), std::max(0.0f, h - y - top)};
  };
  m_deviceSafeArea = area(m_insets.left, m_insets.right, m_insets.bottom, m_insets.top);
  m_safeArea = area(m_insets.left + m_reserved.left, m_insets.right + m_reserved.right,
                    m_insets.bottom + m_reserved.bottom, m_insets.top + m_reserved.top);
}

void Input::setVirtualAxis(std::string_view name, float value) {
  m_virtualAxes[std::string(name)] = value;
}
void Input::setVirtualButton(std::string_view name, bool held) {
  m_virtualButtons[std::string(name)] = held;
}

void Input::poll() {
  std::swap(m_previous, m_state);  // the last state becomes the previous one without a copy
  m_previousVirtualButtons = m_virtualButtons;
  if (m_source) m_source->poll(m_next);
  // A copy, not a move: m_next has to keep its held keys, buttons and axes for the next frame.
  m_state = m_next;
  // Deltas and wheel steps belong to one frame only.
  m_next.pointerDelta = Vec2(0);
  m_next.scroll = 0;
}

}  // namespace engine
