#pragma once

#include "platform/core/Math.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Key {
  Escape,
  Space,
  Return,
  W,
  A,
  S,
  D,
  Up,
  Down,
  Left,
  Right,
  F11,
  F12,
  P,
  Tab,
};

struct Touch {
  int id = 0;
  Vec2 position;  // pixels, origin bottom-left
  bool operator==(const Touch&) const = default;
};

// Everything an input device reports for one frame. Replays record exactly this.
struct InputState {
  std::map<std::string, float, std::less<>>
      axes;  // "Horizontal", "Vertical", "Horizontal_Camera", ...
  std::map<std::string, bool, std::less<>> buttons;  // "Jump", ...
  std::set<Key> keys;                                // held keys
  Vec2 pointer{0};                                   // pixels, origin bottom-left
  std::array<bool, 3> pointerButtons{};              // left, right, middle
  Vec2 pointerDelta{0};                              // pixels moved since last frame
  float scroll = 0;                                  // wheel steps this frame, forward positive
  std::vector<Touch> touches;
  bool operator==(const InputState&) const = default;
};

// Where input comes from: a window backend, a replay, a script. Called at the start of each frame.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void poll(InputState& state) = 0;
};

// Input as the game reads it. Device state comes from the source at the start of each frame;
// on-screen widgets add virtual axes and buttons that persist until changed. Game thread only.
class Input {
 public:
  // Virtual axis in [-1, 1]: the stronger of device and on-screen values.
  float getAxis(std::string_view name) const;
  bool getButton(std::string_view name) const;
  bool getButtonDown(std::string_view name) const;  // pressed this frame
  bool getKey(Key key) const;
  bool getKeyDown(Key key) const;
  bool getMouseButton(int button) const;
  bool getMouseButtonDown(int button) const;
  bool getMouseButtonUp(int button) const;
  Vec2 mousePosition() const { return m_state.pointer; }
  const InputState& state() const { return m_state; }

  int screenWidth() const { return m_screenWidth; }
  int screenHeight() const { return m_screenHeight; }
  float dpi() const { return m_dpi; }
  // The part of the screen no notch, rounded corner or system bar covers, in pixels (origin
  // bottom-left). It follows the screen size less the insets below, unless set directly.
  Rect safeArea() const { return m_safeArea; }
  void setScreen(int width, int height, float dpi = 96);
  void setSafeArea(Rect area) { m_safeArea = m_deviceSafeArea = area; }
  // Pixels covered at each edge (a phone's notch, a simulated one on the desktop); kept across
  // screen size changes.
  struct Insets {
    float left = 0, right = 0, bottom = 0, top = 0;
  };
  void setSafeAreaInsets(Insets insets);
  Insets safeAreaInsets() const { return m_insets; }
  // Pixels that something drawn over the game holds at each edge beyond the insets above (an ad
  // banner while it shows); the safe area leaves them out too.
  void setReservedInsets(Insets reserved);
  Insets reservedInsets() const { return m_reserved; }
  // The safe area of the screen itself, without the reserved strips.
  Rect deviceSafeArea() const { return m_deviceSafeArea; }
  bool multiTouchEnabled = false;
  bool cursorVisible = true;
  bool cursorLocked = false;

  // On-screen widgets (joystick, buttons) feed virtual axes and buttons here.
  void setVirtualAxis(std::string_view name, float value);
  void setVirtualButton(std::string_view name, bool held);

  // Tests and scripts set device state directly; it holds until changed or the source overwrites
  // it.
  InputState& deviceState() { return m_next; }
  void setAxis(std::string_view name, float value) { m_next.axes[std::string(name)] = value; }
  void setButton(std::string_view name, bool held) { m_next.buttons[std::string(name)] = held; }
  void setKey(Key key, bool held) {
    if (held)
      m_next.keys.insert(key);
    else
      m_next.keys.erase(key);
  }
  void setPointer(Vec2 position, bool leftHeld) {
    m_next.pointerDelta = position - m_next.pointer;
    m_next.pointer = position;
    m_next.pointerButtons[0] = leftHeld;
  }

  void setSource(InputSource* source) { m_source = source; }
  InputSource* source() const { return m_source; }
  // Start of frame: asks the source, then makes the new state current. Called by the engine.
  void poll();

 private:
  InputState m_state;
  InputState m_previous;
  InputState m_next;
  std::map<std::string, float, std::less<>> m_virtualAxes;
  std::map<std::string, bool, std::less<>> m_virtualButtons;
  std::map<std::string, bool, std::less<>> m_previousVirtualButtons;
  InputSource* m_source = nullptr;
  int m_screenWidth = 1280;
  int m_screenHeight = 720;
  float m_dpi = 96;
  Rect m_safeArea{0, 0, 1280, 720};
  Rect m_deviceSafeArea{0, 0, 1280, 720};
  Insets m_insets;
  Insets m_reserved;
  void updateSafeArea();
};

}  // namespace engine
