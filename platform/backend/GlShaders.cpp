#include "platform/backend/GlShaders.h"

#include "platform/core/Log.h"

#include <epoxy/gl.h>

#include <string>

namespace engine::gl {
namespace {

// Shared by the lit and water programs: directional and point lights, ambient and linear fog.
#define TIDERUN_LIGHTING_GLSL                                                              \
  "uniform vec3 uAmbient;\n"                                                               \
  "uniform int uDirCount;\n"                                                               \
  "uniform vec3 uDirDir[4];\n"                                                             \
  "uniform vec3 uDirColor[4];\n"                                                           \
  "uniform int uPointCount;\n"                                                             \
  "uniform vec3 uPointPos[4];\n"                                                           \
  "uniform vec3 uPointColor[4];\n"                                                         \
  "uniform float uPointRange[4];\n"                                                        \
  "uniform vec3 uCameraPos;\n"                                                             \
  "uniform vec4 uFog;\n" /* x on, y start, z end */                                        \
  "uniform vec3 uFogColor;\n"                                                              \
  "vec3 lightAt(vec3 p, vec3 n, vec3 v, vec3 albedo, float shininess, float specular) {\n" \
  "  vec3 sum = uAmbient * albedo;\n"                                                      \
  "  for (int i = 0; i < uDirCount; ++i) {\n"                                              \
  "    vec3 l = -uDirDir[i];\n"                                                            \
  "    float d = max(dot(n, l), 0.0);\n"                                                   \
  "    vec3 h = normalize(l + v);\n"                                                       \
  "    float s = d > 0.0 ? pow(max(dot(n, h), 0.0), shininess) * specular : 0.0;\n"        \
  "    sum += uDirColor[i] * (albedo * d + vec3(s));\n"                                    \
  "  }\n"                                                                                  \
  "  for (int i = 0; i < uPointCount; ++i) {\n"                                            \
  "    vec3 toL = uPointPos[i] - p;\n"                                                     \
  "    float dist = length(toL);\n"                                                        \
  "    vec3 l = toL / max(dist, 1e-4);\n"                                                  \
  "    float fall = clamp(1.0 - dist / max(uPointRange[i], 1e-3), 0.0, 1.0);\n"            \
  "    fall *= fall;\n"                                                                    \
  "    float d = max(dot(n, l), 0.0);\n"                                                   \
  "    vec3 h = normalize(l + v);\n"                                                       \
  "    float s = d > 0.0 ? pow(max(dot(n, h), 0.0), shininess) * specular : 0.0;\n"        \
  "    sum += uPointColor[i] * fall * (albedo * d + vec3(s));\n"                           \
  "  }\n"                                                                                  \
  "  return sum;\n"                                                                        \
  "}\n"                                                                                    \
  "vec3 applyFog(vec3 c, vec3 p) {\n"                                                      \
  "  if (uFog.x < 0.5) return c;\n"                                                        \
  "  float d = length(p - uCameraPos);\n"                                                  \
  "  float f = clamp((d - uFog.y) / max(uFog.z - uFog.y, 1e-3), 0.0, 1.0);\n"              \
  "  return mix(c, uFogColor, f);\n"                                                       \
  "}\n"

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = "#version 330 core\n" TIDERUN_LIGHTING_GLSL R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform float uSmoothness;
out vec4 fragColor;
void main() {
  vec4 albedo = uColor * texture(uTex, vUv);
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(uCameraPos - vWorld);
  float shininess = mix(4.0, 96.0, clamp(uSmoothness, 0.0, 1.0));
  vec3 c = lightAt(vWorld, n, v, albedo.rgb, shininess, uSmoothness * 0.6);
  fragColor = vec4(applyFog(c, vWorld), albedo.a);
}
)";

const char* kUnlitFragment = "#version 330 core\n" TIDERUN_LIGHTING_GLSL R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 c = uColor * texture(uTex, vUv);
  fragColor = vec4(applyFog(c.rgb, vWorld), c.a);
}
)";

// Four travelling sine waves in world space; the normal comes from their analytic slopes so the
// surface catches light as it moves.
const char* kWaterVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform float uTime;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
const vec4 kWaves[4] = vec4[4](
  vec4(0.80, 0.60, 0.090, 1.10),   // direction xz, amplitude, wave number
  vec4(-0.40, 0.92, 0.060, 1.70),
  vec4(0.95, -0.30, 0.035, 3.10),
  vec4(-0.70, -0.71, 0.020, 4.70));
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  float h = 0.0;
  vec2 slope = vec2(0.0);
  for (int i = 0; i < 4; ++i) {
    vec2 d = normalize(kWaves[i].xy);
    float k = kWaves[i].w;
    float speed = sqrt(9.81 / k);
    float phase = k * dot(d, w.xz) - speed * k * uTime * 0.35;
    h += kWaves[i].z * sin(phase);
    slope += kWaves[i].z * k * cos(phase) * d;
  }
  w.y += h;
  vWorld = w.xyz;
  vNormal = normalize(vec3(-slope.x, 1.0, -slope.y));
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

const char* kWaterFragment = "#version 330 core\n" TIDERUN_LIGHTING_GLSL R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform float uTime;
uniform vec3 uSkyTop;
uniform vec3 uSkyBottom;
out vec4 fragColor;
float ripple(vec2 p) {
  return sin(p.x * 7.3 + uTime * 2.1) * sin(p.y * 6.1 - uTime * 1.7) +
         0.5 * sin((p.x + p.y) * 13.7 - uTime * 3.3);
}
void main() {
  // Fine ripples on top of the vertex waves break up the highlights into glints; they fade out
  // where a pixel covers more than a ripple, which would only shimmer.
  vec2 e = vec2(0.05, 0.0);
  float r0 = ripple(vWorld.xz);
  vec3 fine = vec3(ripple(vWorld.xz + e.xy) - r0, 0.0, ripple(vWorld.xz + e.yx) - r0) * 0.3;
  float footprint = length(fwidth(vWorld.xz));
  fine *= clamp(1.0 - footprint * 10.0, 0.0, 1.0);
  vec3 n = normalize(vNormal - fine);
  vec3 v = normalize(uCameraPos - vWorld);
  float fresnel = 0.04 + 0.96 * pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 5.0);
  vec3 deep = uColor.rgb * texture(uTex, vUv * 4.0 + vec2(uTime * 0.02, uTime * 0.013)).rgb;
  vec3 body = lightAt(vWorld, n, v, deep, 8.0, 0.0);
  vec3 r = reflect(-v, n);
  vec3 sky = mix(uSkyBottom, uSkyTop, clamp(r.y * 1.5, 0.0, 1.0));
  vec3 c = mix(body, sky, clamp(fresnel * 0.85 + 0.1, 0.0, 1.0));
  for (int i = 0; i < uDirCount; ++i) {
    float g = pow(max(dot(r, -uDirDir[i]), 0.0), 600.0);
    c += uDirColor[i] * (g * 4.0 + pow(max(dot(r, -uDirDir[i]), 0.0), 40.0) * 0.25);
  }
  float alpha = clamp(uColor.a * (0.78 + 0.22 * fresnel), 0.0, 1.0);
  fragColor = vec4(applyFog(c, vWorld), alpha);
}
)";

// A full-screen triangle at the far plane; the fragment turns its pixel back into a view ray.
const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform int uOrtho;
uniform vec4 uTop;
uniform vec4 uBottom;
uniform int uHasTex;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
  float h = uOrtho == 1 ? vNdc.y * 0.5 : dir.y;
  if (uHasTex == 1) {
    vec2 uv = vec2(atan(dir.x, dir.z) / 6.2831853 + 0.5, asin(clamp(dir.y, -1.0, 1.0)) / 3.1415927 + 0.5);
    if (uOrtho == 1) uv = vNdc * 0.5 + 0.5;
    fragColor = vec4(texture(uTex, uv).rgb * uTop.rgb, 1.0);
    return;
  }
  float t = smoothstep(-0.08, 0.45, h);
  fragColor = vec4(mix(uBottom.rgb, uTop.rgb, t), 1.0);
}
)";

const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vCorner = aCorner;
  vColor = aColor;
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kParticleFragment = "#version 330 core\n" TIDERUN_LIGHTING_GLSL R"(
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() {
  float d = length(vCorner);
  float a = vColor.a * (1.0 - smoothstep(0.6, 1.0, d));
  if (a <= 0.003) discard;
  fragColor = vec4(applyFog(vColor.rgb, vWorld), a);
}
)";

const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  fragColor = texture(uTex, vUv) * vColor;
}
)";

GLuint compile(GLenum stage, const char* text, const char* name, const char* stageName) {
  GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::write(std::string("render: shader ") + name + " (" + stageName + "): " + log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

const ShaderSource& litShader() {
  static const ShaderSource s{"lit", kMeshVertex, kLitFragment};
  return s;
}
const ShaderSource& unlitShader() {
  static const ShaderSource s{"unlit", kMeshVertex, kUnlitFragment};
  return s;
}
const ShaderSource& waterShader() {
  static const ShaderSource s{"water", kWaterVertex, kWaterFragment};
  return s;
}
const ShaderSource& skyboxShader() {
  static const ShaderSource s{"skybox", kSkyVertex, kSkyFragment};
  return s;
}
const ShaderSource& particleShader() {
  static const ShaderSource s{"particle", kParticleVertex, kParticleFragment};
  return s;
}
const ShaderSource& uiShader() {
  static const ShaderSource s{"ui", kUiVertex, kUiFragment};
  return s;
}

uint32_t buildProgram(const ShaderSource& source) {
  GLuint vs = compile(GL_VERTEX_SHADER, source.vertex, source.name, "vertex");
  GLuint fs = compile(GL_FRAGMENT_SHADER, source.fragment, source.name, "fragment");
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::write(std::string("render: shader ") + source.name + " (link): " + log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace engine::gl
