#pragma once

#include "platform/core/Math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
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

// The water's travelling waves, summed in its vertex program: direction on XZ, amplitude, wave
// number.
struct WaterWave {
  float dx, dz, amplitude, number;
};
inline constexpr WaterWave kWaterWaves[] = {{0.80f, 0.60f, 0.090f, 1.10f},
                                            {-0.40f, 0.92f, 0.060f, 1.70f},
                                            {0.95f, -0.30f, 0.035f, 3.10f},
                                            {-0.70f, -0.71f, 0.020f, 4.70f}};
// How far the waves move the surface up or down at most, rounded up: what the renderer allows
// for when it decides which water can reach the screen.
inline constexpr float kWaterWaveReach = 0.21f;
static_assert(kWaterWaves[0].amplitude + kWaterWaves[1].amplitude + kWaterWaves[2].amplitude +
                  kWaterWaves[3].amplitude <=
              kWaterWaveReach);

// A pixel's footprint on the water at `toCamera` from it, for a pixel of size d * x + y at
// distance d, worked out as the water's vertex program does.
inline float waterFootprint(Vec3 toCamera, Vec2 pixelSize) {
  float dist = glm::length(toCamera);
  float grazing = std::max(std::abs(toCamera.y / dist), 1e-3f);
  return (dist * pixelSize.x + pixelSize.y) * std::sqrt(1.0f + 1.0f / (grazing * grazing));
}
// How far from straight up the water's normal can lean at a pixel: the waves' steepest slope, and
// on top of it the fine ripples' (a share `ripples` of at most 0.015 of their slope). Either slope
// is a sum of fixed vectors scaled by sines or cosines, so it is longest with each at 1 or -1.
// Interpolating unit normals between vertices leans them no further.
inline float waterNormalLean(float ripples = 0.015f) {
  static const float wave = [] {
    constexpr int n = static_cast<int>(std::size(kWaterWaves));
    float steepest = 0;
    for (int signs = 0; signs < 1 << n; ++signs) {
      Vec2 slope(0);
      for (int i = 0; i < n; ++i) {
        const WaterWave& w = kWaterWaves[i];
        slope += (signs >> i & 1 ? 1.0f : -1.0f) * w.amplitude * w.number *
                 glm::normalize(Vec2(w.dx, w.dz));
      }
      steepest = std::max(steepest, glm::length(slope));
    }
    return std::atan(steepest);
  }();
  // The ripples' slope, as the fragment program makes it from two sines s, d and a cosine c:
  // (3.65 (s + d) + 6.85 c, 3.05 (s - d) + 6.85 c).
  static const float ripple = [] {
    float steepest = 0;
    for (float s : {-1.0f, 1.0f}) {
      for (float d : {-1.0f, 1.0f}) {
        for (float c : {-1.0f, 1.0f}) {
          steepest = std::max(steepest,
                              std::hypot(3.65f * (s + d) + 6.85f * c, 3.05f * (s - d) + 6.85f * c));
        }
      }
    }
    return steepest;
  }();
  return std::atan((std::sin(wave) + ripples * ripple) / std::cos(wave));
}
// The fine ripples' share of the water's normal where a pixel's footprint is `footprint`.
inline float waterRipples(float footprint) {
  return 0.015f * std::clamp(1 - footprint * 10, 0.0f, 1.0f);
}
// How near (an angle) to a light of brightest channel `light` the rippled normal must mirror the
// view ray for that light's glints (4 g^600 + g^40 / 4) to reach `budget`; negative where they
// never do.
inline float waterGlintReach(float light, float budget) {
  auto glint = [&](float g) { return (4 * std::pow(g, 600.0f) + std::pow(g, 40.0f) / 4) * light; };
  if (glint(1) <= budget) return -1;
  // The glint grows with g: the largest g under the budget, by halving.
  float least = 0, most = 1;
  for (int i = 0; i < 24; ++i) {
    float mid = (least + most) / 2;
    (glint(mid) <= budget ? least : most) = mid;
  }
  return std::acos(least);
}
// The cosine between a light and the view ray mirrored in flat water that a point must stay under
// for no glint of it to reach the budget there, given its reach, where the ripples' share is at
// most `ripples`: a normal leaning by an angle turns the mirrored ray by at most twice that. 1
// where they never reach it.
inline float waterCalmCosine(float reach, float ripples = 0.015f) {
  if (reach < 0) return 1;
  float angle = reach + 2 * waterNormalLean(ripples) + 0.02f;  // and a margin for rounding
  return angle >= 3.14159f ? -2.0f : std::cos(angle);
}
// Narrows [enter, leave] to where q + t r lies inside the unit cube; empty (enter > leave) where
// it never does.
inline void insideUnitCube(Vec3 q, Vec3 r, float& enter, float& leave) {
  for (int k = 0; k < 3; ++k) {
    if (std::abs(r[k]) < 1e-12f) {
      if (q[k] < 0 || q[k] > 1) leave = -std::numeric_limits<float>::infinity();
      continue;
    }
    float a = -q[k] / r[k], b = (1 - q[k]) / r[k];
    enter = std::max(enter, std::min(a, b));
    leave = std::min(leave, std::max(a, b));
  }
}
// The largest cosine between `along` and the directions inside the shorter arc between unit
// vectors `a` and `b`, not at its ends; -1 where the largest is at an end.
inline float arcCosine(Vec3 a, Vec3 b, Vec3 along) {
  Vec3 n = glm::cross(a, b);
  float nn = glm::dot(n, n);
  if (nn < 1e-12f) return -1;
  Vec3 p = along - n * (glm::dot(along, n) / nn);  // along, in the arc's plane
  float pp = glm::length(p);
  if (pp < 1e-6f) return -1;
  p /= pp;
  return glm::dot(glm::cross(a, p), n) >= 0 && glm::dot(glm::cross(p, b), n) >= 0 ? pp : -1;
}
// The largest cosine between `along` (a unit vector) and the way from a point of the
// parallelepiped at `corner` with edges `edges` to `from`: 1 where the ray from `from` against
// `along` meets it; otherwise the largest on the edges of the spherical polygon its directions
// make, each the arc between two corners' directions.
inline float largestCosine(Vec3 from, Vec3 corner, const std::array<Vec3, 3>& edges, Vec3 along) {
  glm::mat3 m(edges[0], edges[1], edges[2]);
  if (std::abs(glm::determinant(m)) < 1e-12f) return 1;
  glm::mat3 inv = glm::inverse(m);
  float enter = 0, leave = std::numeric_limits<float>::infinity();
  insideUnitCube(inv * (from - corner), inv * -along, enter, leave);
  if (enter <= leave) return 1;
  std::array<Vec3, 8> ways;
  for (int k = 0; k < 8; ++k) {
    Vec3 p = corner + (k & 1 ? edges[0] : Vec3(0)) + (k & 2 ? edges[1] : Vec3(0)) +
             (k & 4 ? edges[2] : Vec3(0));
    ways[k] = glm::normalize(from - p);
  }
  float most = -1;
  for (int i = 0; i < 8; ++i) {
    most = std::max(most, glm::dot(ways[i], along));
    for (int j = i + 1; j < 8; ++j) most = std::max(most, arcCosine(ways[i], ways[j], along));
  }
  return most;
}
// Far away, where a cell of the water's grid spans at most this many pixels, its groups of two by
// two cells are drawn as one; from twice as many pixels they start to merge.
inline constexpr float kWaterCoarsePixels = 2;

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
  bool flatFaces = false;    // every face has one normal (boxes, planes)
  bool vertexFog = false;    // small beside its distance: fog per vertex is exact enough
  bool batched = false;      // boxes in world space, each vertex with its colour
  bool glints = true;        // water: the sun's glints (off where they cannot show)
  bool ripples = true;       // water: the fine ripples (off where they have faded out)
  // A lit untextured opaque sphere (or ellipsoid) drawn as a quad facing the eye, its pixels
  // meeting the true shape
  bool sphere = false;
  bool cylinder = false;      // the same for a cylinder, its round side and its caps
  bool orthographic = false;  // spheres and cylinders: seen along parallel rays
  // Spheres or cylinders, many in one draw, each with its own model and material; only where
  // their lighting is passed flat (roundLightingFlat).
  bool instanced = false;
  uint32_t key() const;
  // Diffuse light (or none) and fog worked out per vertex, the highlight alone per pixel: unlit
  // surfaces, and flat faces under directional lights, where that gives the same colour.
  bool litPerVertex() const;
};

// Whether a sphere's or cylinder's program reads its lighting from flat inputs: for one light.
bool roundLightingFlat(const MeshVariant& variant);
ShaderSource meshShader(const MeshVariant& variant);
ShaderSource skyboxShader(bool textured, bool orthographic);
ShaderSource particleShader();
ShaderSource uiShader();
ShaderSource uiFlatShader();  // the interface's untextured parts, one colour per vertex

// Compiles and links; on failure logs "render: shader <name>: <driver message>" and returns 0.
uint32_t buildProgram(const ShaderSource& source);

}  // namespace engine::gl
