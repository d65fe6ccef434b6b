#pragma once

#include <cstdint>
#include <string>

namespace engine::gl {

// GLSL 330 core sources of every program the renderer uses, and a compile-and-link helper.
// Needs a current GL context.
struct ShaderSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};

const ShaderSource& litShader();
const ShaderSource& unlitShader();
const ShaderSource& waterShader();
const ShaderSource& skyboxShader();
const ShaderSource& particleShader();
const ShaderSource& uiShader();

// Compiles and links; on failure logs "render: shader <name>: <driver message>" and returns 0.
uint32_t buildProgram(const ShaderSource& source);

}  // namespace engine::gl
