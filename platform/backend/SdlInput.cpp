/*
 * Collects SDL events into held keys, sticks, buttons, fingers and a pointer, then writes them out
 * as axes, buttons and touches. SdlInput::handle() opens or closes controllers and passes the
 * event to the mapper, which only updates its own state; poll() has fill() turn that state into an
 * InputState. Held keys and positions last between frames, while mouse motion and wheel steps add
 * up between two fills and are then reset, so poll once per frame, after its events. Vibration
 * runs the other way, from the device's callbacks to the open controllers.
 */
#include "platform/backend/SdlInput.h"

#include "platform/core/Log.h"
#include "platform/device/Device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {
namespace {

std::optional<Key> keyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_AC_BACK:
      return Key::Escape;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_RETURN:
      return Key::Return;
    case SDLK_w:
      return Key::W;
    case SDLK_a:
      return Key::A;
    case SDLK_s:
      return Key::S;
    case SDLK_d:
      return Key::D;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_F11:
      return Key::F11;
    case SDLK_F12:
      return Key::F12;
    case SDLK_p:
      return Key::P;
    case SDLK_TAB:
      return Key::Tab;
    default:
      return std::nullopt;
  }
}

float axisValue(int16_t raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

// The stronger of two readings of the same axis.
float stronger(float a, float b) { return std::abs(a) >= std::abs(b) ? a : b; }

}  // namespace

void InputMapper::setScreen(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
  // At least 1, because toPixels() divides by the window size.
  m_windowWidth = std::max(windowWidth, 1);
  m_windowHeight = std::max(windowHeight, 1);
  m_pixelWidth = std::max(pixelWidth, 1);
  m_pixelHeight = std::max(pixelHeight, 1);
}

Vec2 InputMapper::toPixels(float x, float y) const {
  float sx = static_cast<float>(m_pixelWidth) / static_cast<float>(m_windowWidth);
  float sy = static_cast<float>(m_pixelHeight) / static_cast<float>(m_windowHeight);
  // Window y grows downwards, pixel y upwards: in a 1280 by 720 window with 2560 by 1440 pixels,
  // (100, 20) becomes (200, 1400).
  return {x * sx, (static_cast<float>(m_windowHeight) - y) * sy};
}

Vec2 InputMapper::applyDeadZone(Vec2 stick, float deadZone) {
  float m = std::sqrt(stick.x * stick.x + stick.y * stick.y);
  if (m < deadZone || m <= 0) return Vec2(0);
  // With a dead zone of 0.2, a length of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5 in the same
  // direction; a diagonal beyond length 1 is held to 1. The dead zone must be below 1, or the
  // divisor is no longer positive.
  float scaled = std::min((m - deadZone) / (1 - deadZone), 1.0f);
  return stick * (scaled / m);
}

void InputMapper::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (auto k = keyOf(e.key.keysym.sym)) {
        if (e.type == SDL_KEYDOWN)
          m_keys.insert(*k);
        else
          m_keys.erase(*k);
      }
      break;
    case SDL_CONTROLLERAXISMOTION: {
      // The first event of a controller creates its entry. Values are stored without the dead
      // zone, which needs both axes of a stick at once; fill() applies it.
      Pad& p = m_pads[e.caxis.which];
      float v = axisValue(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          p.left.x = v;
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          p.left.y = v;
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
          p.right.x = v;
          break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
          p.right.y = v;
          break;
        default:
          break;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Pad& p = m_pads[e.cbutton.which];
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) p.a = down;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B) p.b = down;
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      removeController(e.cdevice.which);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the finger reports itself
      m_pointer = toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      // Several motions can arrive in one frame, so the deltas add up while the position is simply
      // replaced. SDL's y points down, hence the minus.
      m_motion += Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)) *
                  (static_cast<float>(m_pixelWidth) / static_cast<float>(m_windowWidth));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      int i = e.button.button == SDL_BUTTON_LEFT     ? 0
              : e.button.button == SDL_BUTTON_RIGHT  ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                     : -1;
      if (i < 0) break;
      m_pointer = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      m_mouseButtons[static_cast<size_t>(i)] = e.type == SDL_MOUSEBUTTONDOWN;
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      float steps = static_cast<float>(e.wheel.y);
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      m_scroll += steps;
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Touch positions arrive as fractions of the window from the top left: (0.25, 0.25) on 1280
      // by 720 pixels becomes (320, 540).
      Vec2 at{e.tfinger.x * static_cast<float>(m_pixelWidth),
              (1 - e.tfinger.y) * static_cast<float>(m_pixelHeight)};
      auto it = std::find_if(m_fingers.begin(), m_fingers.end(),
                             [&](const auto& f) { return f.first == e.tfinger.fingerId; });
      if (e.type == SDL_FINGERUP) {
        if (it != m_fingers.end()) m_fingers.erase(it);
      } else if (it != m_fingers.end()) {
        it->second = at;
      } else {
        // Also reached by the motion of a finger that is not listed, as after releaseAll() with
        // the finger still down.
        m_fingers.emplace_back(e.tfinger.fingerId, at);
      }
      break;
    }
    default:
      break;
  }
}

void InputMapper::removeController(int32_t instanceId) { m_pads.erase(instanceId); }

void InputMapper::releaseAll() {
  m_keys.clear();
  m_mouseButtons = {};
  m_fingers.clear();
  // Entries stay, reset to rest; a stick still held counts again only after its next axis event.
  for (auto& [id, p] : m_pads) p = Pad{};
}

void InputMapper::fill(InputState& s) {
  auto held = [&](Key a, Key b) { return m_keys.count(a) || m_keys.count(b); };
  float h = (held(Key::D, Key::Right) ? 1.0f : 0.0f) - (held(Key::A, Key::Left) ? 1.0f : 0.0f);
  float v = (held(Key::W, Key::Up) ? 1.0f : 0.0f) - (held(Key::S, Key::Down) ? 1.0f : 0.0f);
  float ch = 0, cv = 0;
  bool jump = m_keys.count(Key::Space) > 0;
  bool back = m_keys.count(Key::Escape) > 0;
  for (const auto& [id, p] : m_pads) {
    Vec2 l = applyDeadZone(p.left);
    Vec2 r = applyDeadZone(p.right);
    // The keys' value comes first, so on equal strength it wins: D held against a stick at full
    // left gives 1. Opposite keys cancel to 0, which lets the stick through.
    h = stronger(h, l.x);
    v = stronger(v, -l.y);
    ch = stronger(ch, r.x);
    cv = stronger(cv, -r.y);
    jump = jump || p.a;
    back = back || p.b;
  }
  s.axes["Horizontal"] = h;
  s.axes["Vertical"] = v;
  s.axes["Horizontal_Camera"] = ch;
  s.axes["Vertical_Camera"] = cv;
  s.buttons["Jump"] = jump;
  s.keys = m_keys;
  // Goes into the copy, not m_keys: kept there, Escape would stay held after the controller button
  // is let go.
  if (back) s.keys.insert(Key::Escape);

  s.touches.clear();
  for (const auto& [id, at] : m_fingers) s.touches.push_back({static_cast<int>(id), at});
  if (!m_fingers.empty()) {
    // The finger listed first drives the pointer as a held left button. The delta is taken from
    // s.pointer, so the caller has to pass a state that still holds the last frame's position.
    Vec2 at = m_fingers.front().second;
    s.pointerDelta = at - s.pointer;
    s.pointer = at;
    s.pointerButtons = {true, false, false};
    // Kept for the frames after the lift, when the mouse branch reads m_pointer again and would
    // otherwise jump back to the old mouse position.
    m_pointer = at;
    m_touchPointer = true;
  } else {
    if (m_touchPointer) {
      // The finger lifted: release where it was, the mouse has not moved.
      m_touchPointer = false;
      s.pointerButtons = {};
      s.pointerDelta = Vec2(0);
    } else {
      s.pointer = m_pointer;
      s.pointerButtons = m_mouseButtons;
      s.pointerDelta = m_motion;
    }
  }
  s.scroll = m_scroll;
  s.axes["Mouse X"] = s.pointerDelta.x * kMouseAxisPerPixel;
  s.axes["Mouse Y"] = s.pointerDelta.y * kMouseAxisPerPixel;
  s.axes["Mouse ScrollWheel"] = m_scroll * kScrollAxisPerStep;
  // Cleared in touch frames too, so mouse motion gathered meanwhile does not show up later as a
  // jump.
  m_motion = Vec2(0);
  m_scroll = 0;
}

// ---------------------------------------------------------------------------------------------

SdlInput::SdlInput() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0) {
    Log::warning(std::string("game controllers unavailable: ") + SDL_GetError());
  }
  // Controllers present at start arrive as device-added events too.
}

SdlInput::~SdlInput() {
  if (m_device) {
    // Both callbacks capture this object, so they are cleared before it goes; an attached device
    // therefore has to outlive it.
    m_device->onVibrate = nullptr;
    m_device->onCancelVibration = nullptr;
  }
  for (auto& [id, c] : m_controllers) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
}

void SdlInput::open(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) {
    Log::warning(std::string("cannot open game controller: ") + SDL_GetError());
    return;
  }
  // The index is only a position in the current device list; removal, axis and button events carry
  // the instance id, so the map is keyed by that.
  int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (m_controllers.count(id)) {
    SDL_GameControllerClose(c);  // already open: the added event repeats the start-up scan
    return;
  }
  m_controllers[id] = c;
  const char* name = SDL_GameControllerName(c);
  Log::info(std::string("game controller connected: ") + (name ? name : "unnamed"));
}

void SdlInput::handle(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    open(e.cdevice.which);
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    auto it = m_controllers.find(e.cdevice.which);
    if (it != m_controllers.end()) {
      SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
      m_controllers.erase(it);
      Log::info("game controller disconnected");
    }
  }
  m_mapper.handle(e);
}

void SdlInput::poll(InputState& state) { m_mapper.fill(state); }

void SdlInput::attach(Device& device) {
  m_device = &device;
  device.onVibrate = [this](int64_t ms) { return rumble(ms); };
  device.onCancelVibration = [this] { stopRumble(); };
}

void SdlInput::stopRumble() {
  // Zero strength stops whatever rumble is under way.
  for (auto& [id, c] : m_controllers) {
    SDL_GameControllerRumble(static_cast<SDL_GameController*>(c), 0, 0, 0);
  }
}

bool SdlInput::rumble(int64_t milliseconds) {
  // Limited to 10 seconds; a negative length becomes 0 instead of wrapping to a huge unsigned one.
  Uint32 ms = static_cast<Uint32>(std::clamp<int64_t>(milliseconds, 0, 10000));
  bool rumbled = false;
  for (auto& [id, c] : m_controllers) {
    // The |= does not short-circuit, so success on one controller does not keep the next from
    // rumbling.
    rumbled |=
        SDL_GameControllerRumble(static_cast<SDL_GameController*>(c), 0xFFFF, 0xFFFF, ms) == 0;
  }
  return rumbled;
}

}  // namespace engine
