// The yardstick for start-up: from this process's start to its first cleared and swapped frame
// in a bare window with a GL 3.3 core context, the same driver and size the game uses.
// tools/startup.sh runs it in turn with the game and prints both.
#include "bench/BenchGl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
const auto g_start = std::chrono::steady_clock::now();
}

int main(int argc, char** argv) {
  int width = argc > 2 ? std::atoi(argv[1]) : 1280, height = argc > 2 ? std::atoi(argv[2]) : 720;
  bench::Gl g = bench::makeGl(width, height);
  if (!g.context) {
    std::fprintf(stderr, "no GL 3.3 core context: %s\n", SDL_GetError());
    return 1;
  }
  auto clearColor =
      reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
  clearColor(0.2f, 0.4f, 0.8f, 1);
  clear(0x00004000);  // the colour buffer
  SDL_GL_SwapWindow(g.window);
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
  std::printf("first frame drawn %.1f ms after start (bare window)\n", ms);
  SDL_GL_DeleteContext(g.context);
  SDL_DestroyWindow(g.window);
  SDL_Quit();
  return 0;
}
