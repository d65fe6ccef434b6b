#pragma once

// OpenGL 3.3 core on the desktop, WebGL 2 (OpenGL ES 3.0) in the browser: the calls the renderer
// makes are the same in both.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
