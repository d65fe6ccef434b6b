// Preloaded into a game to measure what one drawn frame costs: wraps SDL_GL_SwapWindow, reads the
// process's CPU clock every FRAME_PEER_STEP frames from FRAME_PEER_FIRST to FRAME_PEER_LAST and
// writes, to FRAME_PEER_OUT, the CPU per frame of each stretch, their median and the least. The median keeps
// a stall or a loading hitch in one stretch from moving the figure. With FRAME_PEER_PICTURE=FILE
// it also saves the last measured frame as a PPM; with FRAME_PEER_STOP=1 the process ends once
// done, so a game that never quits on its own does not have to be killed mid-frame.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*SwapFn)(void*);
typedef void* (*ProcFn)(const char*);

enum { kMostSamples = 1024 };

static long g_frames;
static int g_samples;
static double g_cpu[kMostSamples], g_wall[kMostSamples];
static int g_written;
static long g_first = 100, g_last = 450, g_step = 10;

static double seconds(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static long envLong(const char* name, long fallback) {
  const char* v = getenv(name);
  if (!v || !*v) return fallback;
  char* end;
  long n = strtol(v, &end, 10);
  return *end == '\0' && n >= 0 ? n : fallback;
}

static int compareDoubles(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static void sample(void) {
  if (g_frames >= g_first && g_frames <= g_last && (g_frames - g_first) % g_step == 0 &&
      g_samples < kMostSamples) {
    g_cpu[g_samples] = seconds(CLOCK_PROCESS_CPUTIME_ID);
    g_wall[g_samples] = seconds(CLOCK_MONOTONIC);
    ++g_samples;
  }
}

// How far the run got, kept current so that a run killed in a stall still tells.
static void writeProgress(void) {
  static int fd = -2;
  if (fd == -2) {
    const char* path = getenv("FRAME_PEER_OUT");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  }
  if (fd < 0) return;
  char line[64];
  int n = snprintf(line, sizeof line, "frames %ld\ncomplete 0\n", g_frames);
  if (n > 0 && pwrite(fd, line, (size_t)n, 0) < 0) fd = -1;
}

// Stretch i covers the frames between samples i and i+1.
static void writeReport(int complete) {
  if (g_written) return;
  g_written = 1;
  const char* path = getenv("FRAME_PEER_OUT");
  FILE* f = path ? fopen(path, "w") : stderr;
  if (!f) return;
  fprintf(f, "frames %ld\ncomplete %d\n", g_frames, complete);
  int n = g_samples - 1;
  if (n > 0) {
    double per[kMostSamples], wall = 0;
    for (int i = 0; i < n; ++i) {
      per[i] = (g_cpu[i + 1] - g_cpu[i]) * 1e3 / (double)g_step;
      wall += (g_wall[i + 1] - g_wall[i]) * 1e3 / (double)g_step;
      fprintf(f, "stretch %ld %.4f\n", g_first + i * g_step, per[i]);
    }
    qsort(per, (size_t)n, sizeof per[0], compareDoubles);
    double median = n % 2 ? per[n / 2] : (per[n / 2 - 1] + per[n / 2]) / 2;
    // Load on a shared machine only ever adds to a stretch: the cheapest is the steadiest figure.
    fprintf(f, "median_cpu_ms %.4f\nleast_cpu_ms %.4f\nmean_wall_ms %.4f\n", median, per[0],
            wall / n);
  }
  if (f != stderr) fclose(f);
}

// The frame as drawn, read back before it is swapped away. Only the read framebuffer binding is
// touched, and put back, so the game's own state is as it left it.
static void savePicture(const char* path) {
  ProcFn proc = (ProcFn)dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress");
  void (*getWindowSize)(void*, int*, int*) = dlsym(RTLD_DEFAULT, "SDL_GL_GetDrawableSize");
  void* window = dlsym(RTLD_DEFAULT, "SDL_GL_GetCurrentWindow");
  if (!proc || !getWindowSize || !window) return;
  void (*readPixels)(int, int, int, int, unsigned, unsigned, void*) = proc("glReadPixels");
  void (*getIntegerv)(unsigned, int*) = proc("glGetIntegerv");
  void (*bindFramebuffer)(unsigned, unsigned) = proc("glBindFramebuffer");
  void (*pixelStorei)(unsigned, int) = proc("glPixelStorei");
  void (*bindBuffer)(unsigned, unsigned) = proc("glBindBuffer");
  if (!readPixels || !getIntegerv || !bindFramebuffer || !pixelStorei || !bindBuffer) return;
  int w = 0, h = 0;
  getWindowSize(((void* (*)(void))window)(), &w, &h);
  if (w <= 0 || h <= 0) return;
  unsigned char* rgb = malloc((size_t)w * (size_t)h * 3);
  if (!rgb) return;
  enum {
    kReadFramebuffer = 0x8CA8,
    kReadFramebufferBinding = 0x8CAA,
    kPackAlignment = 0x0D05,
    kPixelPackBuffer = 0x88EB,
    kPixelPackBufferBinding = 0x88ED,
    kRgb = 0x1907,
    kUnsignedByte = 0x1401,
  };
  int fb = 0, align = 4, pack = 0;
  getIntegerv(kReadFramebufferBinding, &fb);
  getIntegerv(kPackAlignment, &align);
  getIntegerv(kPixelPackBufferBinding, &pack);
  bindFramebuffer(kReadFramebuffer, 0);
  bindBuffer(kPixelPackBuffer, 0);
  pixelStorei(kPackAlignment, 1);
  readPixels(0, 0, w, h, kRgb, kUnsignedByte, rgb);
  pixelStorei(kPackAlignment, align);
  bindBuffer(kPixelPackBuffer, (unsigned)pack);
  bindFramebuffer(kReadFramebuffer, (unsigned)fb);
  FILE* f = fopen(path, "wb");
  if (f) {
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y) fwrite(rgb + (size_t)y * (size_t)w * 3, 3, (size_t)w, f);
    fclose(f);
  }
  free(rgb);
}

void SDL_GL_SwapWindow(void* window) {
  static SwapFn real;
  static int configured, stop;
  static const char* picture;
  if (!configured) {
    configured = 1;
    real = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    g_first = envLong("FRAME_PEER_FIRST", g_first);
    g_last = envLong("FRAME_PEER_LAST", g_last);
    g_step = envLong("FRAME_PEER_STEP", g_step);
    if (g_step < 1) g_step = 1;
    stop = envLong("FRAME_PEER_STOP", 0) == 1;
    picture = getenv("FRAME_PEER_PICTURE");
    if (picture && !*picture) picture = NULL;
  }
  // The last measured frame is pictured before its swap, and reading it back may take a software
  // rasteriser many seconds: the figures are taken first, so the picture costs them only this
  // one frame's swap.
  if (picture && g_frames + 1 == g_last) {
    ++g_frames;
    sample();
    writeReport(1);
    savePicture(picture);
    if (stop) _exit(0);
    if (real) real(window);
    return;
  }
  if (real) real(window);
  ++g_frames;
  sample();
  if (g_frames % g_step == 0 && !g_written) writeProgress();
  if (g_frames == g_last) {
    writeReport(1);
    if (stop) _exit(0);
  }
}

// The measured process is the first one the shim is loaded into: a helper it forks or starts
// inherits the shim and must not write over the report.
__attribute__((constructor)) static void claimReport(void) {
  if (!getenv("FRAME_PEER_PID")) {
    char pid[32];
    snprintf(pid, sizeof pid, "%ld", (long)getpid());
    setenv("FRAME_PEER_PID", pid, 1);
  }
}

// A run cut short (the caller's time limit, the window closed) still says how far it got.
__attribute__((destructor)) static void reportOnExit(void) {
  const char* owner = getenv("FRAME_PEER_PID");
  if (owner && atol(owner) == (long)getpid()) writeReport(0);
}
