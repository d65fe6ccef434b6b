#pragma once

#include <cstdint>
#include <string>

namespace engine::gl {

// GLSL 330 core sources of every program the renderer uses, and a compile-and-link helper.
// Needs a current GL context.
struct ShaderSource {
  std::string name;
  std::string vertex;
  std::string fragment;
};

constexpr int kMaxLights = 4;  // of each kind

// What one mesh program is built for. Each distinct variant is its own program, so a pixel pays
// only for the lights there are and the material it has.
struct MeshVariant {
  enum class Surface : uint8_t { Lit, Unlit, Water };
  Surface surface = Surface::Lit;
  uint8_t dirLights = 0;     // up to kMaxLights
  uint8_t pointLights = 0;   // up to kMaxLights
  bool specular = false;     // a highlight (smooth lit surfaces)
  bool textured = false;     // false: the material's colour alone
  bool overNothing = false;  // water drawn opaque over the sky it hides
  bool fog = true;           // false: wholly nearer than the fog starts (water fogs per vertex)
  bool twoSided = false;     // back faces are drawn too, lit from their own side
  uint32_t key() const;
};

ShaderSource meshShader(const MeshVariant& variant);
ShaderSource skyboxShader(bool textured);
ShaderSource particleShader();
ShaderSource uiShader();

// Compiles and links; on failure logs "render: shader <name>: <driver message>" and returns 0.
uint32_t buildProgram(const ShaderSource& source);

}  // namespace engine::gl
