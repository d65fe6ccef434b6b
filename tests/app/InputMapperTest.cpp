// The window backend's event mapping, fed with made-up SDL events.
#include "platform/backend/SdlInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

using engine::InputMapper;
using engine::InputState;
using engine::Key;

namespace {

// Zero-initialising the event leaves the fields not set here at 0, so the key press is not marked
// as a repeat.
SDL_Event key(SDL_Keycode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = code;
  return e;
}

// `value` runs from -1 to 1 and is scaled to SDL's signed 16-bit range: 0.6 becomes 19660, and -1
// becomes -32767.
SDL_Event stick(int32_t pad, SDL_GameControllerAxis axis, float value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = pad;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = static_cast<Sint16>(value * 32767);
  return e;
}

// `pad` is the joystick instance id, the same number `stick` puts in its event, so buttons and
// axes can be matched to one controller.
SDL_Event padButton(int32_t pad, SDL_GameControllerButton b, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = pad;
  e.cbutton.button = static_cast<Uint8>(b);
  return e;
}

// SDL gives finger positions as fractions of the window, with y growing downwards.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// Starts from a fresh InputState, so nothing from an earlier frame can hide a value that `fill`
// failed to set.
InputState fill(InputMapper& m) {
  InputState s;
  m.fill(s);
  return s;
}

}  // namespace

TEST(InputMapper, KeysDriveAxesJumpAndBack) {
  struct Case {
    std::vector<SDL_Keycode> held;
    float horizontal, vertical;
    bool jump, escape;
  };
  const Case cases[] = {
      {{SDLK_d}, 1, 0, false, false},           {{SDLK_LEFT}, -1, 0, false, false},
      {{SDLK_w, SDLK_s}, 0, 0, false, false},  // opposite keys cancel
      {{SDLK_UP, SDLK_a}, -1, 1, false, false}, {{SDLK_SPACE}, 0, 0, true, false},
      {{SDLK_ESCAPE}, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    InputMapper m;
    // The keys go down one after another with no release between them, so W and S are both held
    // when the axis is read: 1 - 1 = 0.
    for (SDL_Keycode k : c.held) m.handle(key(k, true));
    InputState s = fill(m);
    SCOPED_TRACE(testing::Message() << "first key " << c.held.front());
    EXPECT_EQ(s.axes["Horizontal"], c.horizontal);
    EXPECT_EQ(s.axes["Vertical"], c.vertical);
    EXPECT_EQ(s.buttons["Jump"], c.jump);
    EXPECT_EQ(s.keys.count(Key::Escape) > 0, c.escape);
  }
}

TEST(InputMapper, ReleasedKeyStopsTheAxis) {
  InputMapper m;
  m.handle(key(SDLK_d, true));
  EXPECT_EQ(fill(m).axes["Horizontal"], 1);
  m.handle(key(SDLK_d, false));
  EXPECT_EQ(fill(m).axes["Horizontal"], 0);
}

TEST(InputMapper, StickHasRadialDeadZoneAndUpIsPositive) {
  InputMapper m;
  // Inside the dead zone as a whole even though neither axis alone says so much.
  m.handle(stick(3, SDL_CONTROLLER_AXIS_LEFTX, 0.15f));
  // The length of (0.15, 0.1) is about 0.18, which must still count as centred.
  m.handle(stick(3, SDL_CONTROLLER_AXIS_LEFTY, -0.1f));
  InputState s = fill(m);
  EXPECT_EQ(s.axes["Horizontal"], 0);
  EXPECT_EQ(s.axes["Vertical"], 0);

  // Pushed fully up (SDL's y grows downwards).
  m.handle(stick(3, SDL_CONTROLLER_AXIS_LEFTX, 0));
  // The earlier sideways push is reset first, because an axis keeps its last reported value until
  // a new event arrives.
  m.handle(stick(3, SDL_CONTROLLER_AXIS_LEFTY, -1));
  s = fill(m);
  EXPECT_EQ(s.axes["Horizontal"], 0);
  EXPECT_NEAR(s.axes["Vertical"], 1, 1e-4);

  // Half way right: rescaled from the dead zone's edge.
  m.handle(stick(3, SDL_CONTROLLER_AXIS_LEFTY, 0));
  m.handle(stick(3, SDL_CONTROLLER_AXIS_LEFTX, 0.6f));
  // The expected value fits a dead zone of 0.2: (0.6 - 0.2) / (1 - 0.2) = 0.5.
  EXPECT_NEAR(fill(m).axes["Horizontal"], 0.5f, 1e-3);

  // The right stick is the camera; a full diagonal stays on the unit circle.
  m.handle(stick(3, SDL_CONTROLLER_AXIS_RIGHTX, -1));
  // (-1, 1) has length 1.414, so both parts shrink to 0.7071. Pulling down is positive in SDL and
  // comes out negative here.
  m.handle(stick(3, SDL_CONTROLLER_AXIS_RIGHTY, 1));
  s = fill(m);
  EXPECT_NEAR(s.axes["Horizontal_Camera"], -0.7071f, 1e-3);
  EXPECT_NEAR(s.axes["Vertical_Camera"], -0.7071f, 1e-3);
}

TEST(InputMapper, PadButtonsAndUnplugging) {
  InputMapper m;
  m.handle(padButton(7, SDL_CONTROLLER_BUTTON_A, true));
  m.handle(padButton(7, SDL_CONTROLLER_BUTTON_B, true));
  m.handle(stick(7, SDL_CONTROLLER_AXIS_LEFTX, 1));
  InputState s = fill(m);
  EXPECT_TRUE(s.buttons["Jump"]);
  EXPECT_TRUE(s.keys.count(Key::Escape));

  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  // For a removal, `which` holds the instance id, matching the events above. No button-up or
  // centring event follows, so the mapper has to drop this pad's held state itself.
  removed.cdevice.which = 7;
  m.handle(removed);
  s = fill(m);
  EXPECT_FALSE(s.buttons["Jump"]);
  EXPECT_FALSE(s.keys.count(Key::Escape));
  EXPECT_EQ(s.axes["Horizontal"], 0);
}

TEST(InputMapper, KeyboardAndStickTakeTheStrongerValue) {
  InputMapper m;
  m.handle(stick(1, SDL_CONTROLLER_AXIS_LEFTX, 0.6f));
  m.handle(key(SDLK_a, true));
  // The stick alone gives 0.5 and the key -1. The value with the larger magnitude wins; adding
  // them would give -0.5.
  EXPECT_EQ(fill(m).axes["Horizontal"], -1);
}

TEST(InputMapper, MousePositionFlipsYAndMotionFeedsAxes) {
  InputMapper m;
  m.setScreen(640, 360, 1280, 720);  // a high-density screen: two pixels per point
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 60;
  motion.motion.xrel = 5;
  motion.motion.yrel = -2;  // moved up
  m.handle(motion);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  m.handle(wheel);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = 100;
  press.button.y = 60;
  m.handle(press);

  InputState s = fill(m);
  // In pixels from the bottom left: x = 100 * 2 = 200 and y = 720 - 60 * 2 = 600.
  EXPECT_EQ(s.pointer, engine::Vec2(200, 600));
  EXPECT_TRUE(s.pointerButtons[0]);
  // The motion is scaled to pixels as well, and up becomes positive: (5 * 2, 2 * 2).
  EXPECT_EQ(s.pointerDelta, engine::Vec2(10, 4));
  // The mouse axes come out at a tenth of the pixel motion, and the wheel axis at a tenth of its
  // steps.
  EXPECT_FLOAT_EQ(s.axes["Mouse X"], 1.0f);
  EXPECT_FLOAT_EQ(s.axes["Mouse Y"], 0.4f);
  EXPECT_FLOAT_EQ(s.axes["Mouse ScrollWheel"], 0.2f);
  EXPECT_EQ(s.scroll, 2);

  // Motion and wheel belong to one frame.
  s = fill(m);
  EXPECT_EQ(s.axes["Mouse X"], 0);
  EXPECT_EQ(s.axes["Mouse ScrollWheel"], 0);
  EXPECT_EQ(s.scroll, 0);
  EXPECT_TRUE(s.pointerButtons[0]);
}

TEST(InputMapper, TouchesInPixelsAndFirstFingerIsThePointer) {
  InputMapper m;
  m.setScreen(1000, 500, 1000, 500);
  m.handle(finger(SDL_FINGERDOWN, 11, 0.25f, 0.2f));
  m.handle(finger(SDL_FINGERDOWN, 12, 0.75f, 0.5f));
  // One InputState is reused for all the fills in this test, so `fill` must replace the touch list
  // and not append to it.
  InputState s;
  m.fill(s);
  ASSERT_EQ(s.touches.size(), 2u);
  EXPECT_EQ(s.touches[0].id, 11);
  // x = 0.25 * 1000 = 250 and y = 500 - 0.2 * 500 = 400.
  EXPECT_EQ(s.touches[0].position, engine::Vec2(250, 400));
  EXPECT_EQ(s.touches[1].position, engine::Vec2(750, 250));
  EXPECT_EQ(s.pointer, engine::Vec2(250, 400));
  EXPECT_TRUE(s.pointerButtons[0]);

  // The synthetic mouse events SDL makes from fingers are ignored.
  SDL_Event fake{};
  fake.type = SDL_MOUSEBUTTONUP;
  // This id marks a mouse event made from a touch. Acting on it would release the pointer while
  // finger 11 is still down.
  fake.button.which = SDL_TOUCH_MOUSEID;
  fake.button.button = SDL_BUTTON_LEFT;
  m.handle(fake);

  m.handle(finger(SDL_FINGERMOTION, 11, 0.3f, 0.2f));
  m.fill(s);
  EXPECT_EQ(s.pointer, engine::Vec2(300, 400));
  EXPECT_EQ(s.pointerDelta, engine::Vec2(50, 0));
  EXPECT_TRUE(s.pointerButtons[0]);

  m.handle(finger(SDL_FINGERUP, 11, 0.3f, 0.2f));
  // The second finger lifts somewhere else, which must not move the pointer from where the first
  // one left.
  m.handle(finger(SDL_FINGERUP, 12, 0.75f, 0.6f));
  m.fill(s);
  EXPECT_TRUE(s.touches.empty());
  EXPECT_FALSE(s.pointerButtons[0]);
  EXPECT_EQ(s.pointer, engine::Vec2(300, 400));  // released where the finger left
}

TEST(InputMapper, FocusLossReleasesEverything) {
  InputMapper m;
  m.handle(key(SDLK_d, true));
  m.handle(padButton(2, SDL_CONTROLLER_BUTTON_A, true));
  // No key-up or button-up event is sent before this call, so it alone has to clear the keyboard
  // and the pad.
  m.releaseAll();
  InputState s = fill(m);
  EXPECT_EQ(s.axes["Horizontal"], 0);
  EXPECT_FALSE(s.buttons["Jump"]);
}
