#pragma once

// A hidden window with a GL 3.3 core context on SDL's offscreen driver, made once per process.

#include <SDL2/SDL.h>

namespace bench {

struct Gl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  void (*finish)() = nullptr;  // glFinish: waits for the rasteriser so its work counts
};

inline Gl makeGl(int width, int height) {
  Gl out;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return out;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  out.window =
      SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (out.window) out.context = SDL_GL_CreateContext(out.window);
  out.finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  return out;
}

}  // namespace bench
