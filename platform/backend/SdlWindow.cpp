/*
 * Opens an SDL window with an OpenGL 3.3 core context, pumps its events and swaps its buffers.
 * open() has to succeed before the rest is of use. After that, pumpEvents() measures the window,
 * drains SDL's queue, reacts itself to closing, resizing, focus loss and two function keys, and
 * hands the same events on to the input if there is one. Pixel size and dpi reach the Input
 * through refreshSize().
 */
#include "platform/backend/SdlWindow.h"

#include "platform/backend/SdlInput.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace engine {

SdlWindow::~SdlWindow() {
  if (m_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
  // The window itself is only hidden: destroying an EGL window surface makes Mesa drop two small
  // blocks that the leak checker reports, and the window lives until the process ends anyway.
  if (m_window) SDL_HideWindow(static_cast<SDL_Window*>(m_window));
}

bool SdlWindow::open(const Options& options, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot start video");
  m_video = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  m_driver = driver ? driver : "";

  // Attributes must be set before the window is created, since its pixel format is chosen then.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
  if (!w) return fail("cannot create the window");
  // Stored before the context is tried, so a failure below still leaves the destructor a window to
  // hide.
  m_window = w;
  m_fullscreen = options.fullscreen;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) return fail("cannot create an OpenGL 3.3 core context");
  m_context = ctx;
  SDL_GL_MakeCurrent(w, ctx);

  // Adaptive sync where the driver has it, else plain vsync, else none.
  if (SDL_GL_SetSwapInterval(-1) == 0) {
    m_vsync = "adaptive";
  } else if (SDL_GL_SetSwapInterval(1) == 0) {
    m_vsync = "on";
  } else {
    SDL_GL_SetSwapInterval(0);
    m_vsync = "off";
  }
  return true;
}

void SdlWindow::refreshSize(Input& screen) {
  SDL_Window* w = static_cast<SDL_Window*>(m_window);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  SDL_GL_GetDrawableSize(w, &m_pixelWidth, &m_pixelHeight);
  // Without a usable drawable size, one pixel per window point is assumed.
  if (m_pixelWidth <= 0 || m_pixelHeight <= 0) {
    m_pixelWidth = ww;
    m_pixelHeight = wh;
  }
  float ddpi = 0;
  int display = SDL_GetWindowDisplayIndex(w);
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || ddpi <= 0) {
    ddpi = 96;
  }
  // Drawable pixels per window point scale the reported dpi on high-density screens.
  m_dpi = ww > 0 ? ddpi * static_cast<float>(m_pixelWidth) / static_cast<float>(ww) : ddpi;
  if (screen.screenWidth() != m_pixelWidth || screen.screenHeight() != m_pixelHeight ||
      screen.dpi() != m_dpi) {
    // A desktop window has no notch of its own: the safe area is the window less any simulated
    // insets.
    screen.setScreen(m_pixelWidth, m_pixelHeight, m_dpi);
  }
}

void SdlWindow::pumpEvents(Input& screen, SdlInput* input) {
  if (!m_window) return;
  // Measured before the queue is read, so that the pointer and touch events below are converted
  // with the current size.
  refreshSize(screen);
  if (input) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(m_window), &ww, &wh);
    input->mapper().setScreen(ww, wh, m_pixelWidth, m_pixelHeight);
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        m_closeRequested = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_closeRequested = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) refreshSize(screen);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          if (input) input->mapper().releaseAll();
          if (onFocusLost) onFocusLost();
        }
        break;
      case SDL_KEYDOWN:
        // Repeats are skipped, or holding F11 would flip the mode over and over.
        if (!e.key.repeat && e.key.keysym.sym == SDLK_F11) toggleFullscreen();
        if (!e.key.repeat && e.key.keysym.sym == SDLK_F12 && onScreenshotKey) onScreenshotKey();
        break;
      default:
        break;
    }
    if (input) input->handle(e);
  }
}

void SdlWindow::swap() {
  if (m_window) SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
}

void SdlWindow::toggleFullscreen() {
  SDL_Window* w = static_cast<SDL_Window*>(m_window);
  if (!w) return;
  m_fullscreen = !m_fullscreen;
  // The flag is flipped first because it picks the mode to ask for; if SDL refuses, it is flipped
  // back to match the window.
  if (SDL_SetWindowFullscreen(w, m_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::warning(std::string("cannot switch fullscreen: ") + SDL_GetError());
    m_fullscreen = !m_fullscreen;
  }
}

}  // namespace engine
