#pragma once

#include "platform/input/Input.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

union SDL_Event;

namespace engine {

class Device;

// Turns window-system events into device input: keyboard, game controllers, mouse and touch.
// Pure bookkeeping with no calls into the window system, so tests feed it made-up events.
class InputMapper {
 public:
  static constexpr float kDeadZone = 0.2f;
  static constexpr float kMouseAxisPerPixel = 0.1f;
  static constexpr float kScrollAxisPerStep = 0.1f;

  // Window size in window coordinates and the drawable size in pixels (they differ on high-dpi
  // screens); pointer and touch positions come out in drawable pixels, origin bottom-left.
  void setScreen(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

  void handle(const SDL_Event& event);
  // Forgets a controller's sticks and buttons (unplugged).
  void removeController(int32_t instanceId);
  // Forgets every held key and button (focus lost: the releases go to another window).
  void releaseAll();

  // Writes this frame's state; per-frame values (motion, wheel) start again from zero.
  void fill(InputState& state);

  // A stick's value after the radial dead zone, rescaled so output starts at 0 at its edge.
  static Vec2 applyDeadZone(Vec2 stick, float deadZone = kDeadZone);

 private:
  struct Pad {
    Vec2 left{0};
    Vec2 right{0};  // raw, y down as reported
    bool a = false;
    bool b = false;
  };
  Vec2 toPixels(float windowX, float windowY) const;

  std::set<Key> m_keys;
  std::map<int32_t, Pad> m_pads;
  Vec2 m_pointer{0};
  std::array<bool, 3> m_mouseButtons{};
  Vec2 m_motion{0};
  float m_scroll = 0;
  std::vector<std::pair<int64_t, Vec2>> m_fingers;  // in press order
  int m_windowWidth = 1280, m_windowHeight = 720;
  int m_pixelWidth = 1280, m_pixelHeight = 720;
  bool m_touchPointer = false;
};

// Device input from SDL: opens and closes game controllers as they come and go and rumbles them
// for the device vibrator. Needs SDL's video, events and game-controller subsystems.
class SdlInput : public InputSource {
 public:
  SdlInput();
  ~SdlInput() override;
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // Every event goes here, the window's own too (harmless).
  void handle(const SDL_Event& event);
  void poll(InputState& state) override;
  InputMapper& mapper() { return m_mapper; }

  // Routes device vibration to the controllers (strongest motors, for that many milliseconds).
  void attach(Device& device);
  // Rumbles every open controller; false when none did (no controller, or none can rumble).
  bool rumble(int64_t milliseconds);
  void stopRumble();

 private:
  void open(int deviceIndex);
  InputMapper m_mapper;
  std::map<int32_t, void*> m_controllers;  // instance id -> SDL_GameController*
  Device* m_device = nullptr;
};

}  // namespace engine
