#pragma once

#include "platform/input/Input.h"

#include <functional>
#include <string>

namespace engine {

class Input;
class SdlInput;

// The game's window with an OpenGL 3.3 core context. Works on a desktop and on SDL's offscreen
// driver (no display server, Mesa's software rasteriser) for tests and screenshots. Game thread.
class SdlWindow {
 public:
  struct Options {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string title = "Tiderun";
  };

  SdlWindow() = default;
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Creates the window and makes its context current; false with `error` set when it cannot.
  bool open(const Options& options, std::string* error);

  // Handles every pending event: window events here, everything else (and focus loss) to `input`
  // when given. Updates the screen size, dpi and safe area of `screen`.
  void pumpEvents(Input& screen, SdlInput* input);
  void swap();
  void toggleFullscreen();

  bool closeRequested() const { return m_closeRequested; }
  int pixelWidth() const { return m_pixelWidth; }
  int pixelHeight() const { return m_pixelHeight; }
  float dpi() const { return m_dpi; }
  const std::string& vsync() const { return m_vsync; }  // "adaptive", "on" or "off"
  const std::string& videoDriver() const { return m_driver; }

  // Called when the window loses the keyboard focus (the player switched away).
  std::function<void()> onFocusLost;
  // Called when the player asks for a screenshot (F12).
  std::function<void()> onScreenshotKey;

 private:
  void refreshSize(Input& screen);

  void* m_window = nullptr;   // SDL_Window*
  void* m_context = nullptr;  // SDL_GLContext
  bool m_video = false;
  bool m_closeRequested = false;
  bool m_fullscreen = false;
  int m_pixelWidth = 0;
  int m_pixelHeight = 0;
  float m_dpi = 96;
  std::string m_vsync = "off";
  std::string m_driver;
  Input::Insets m_pageInsets;  // the browser page's own safe-area insets, last seen
};

}  // namespace engine
