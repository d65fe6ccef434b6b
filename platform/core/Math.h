#pragma once

// World conventions: +X right, +Y up, +Z forward, left-handed; Euler angles in degrees applied Z,
// then X, then Y; yaw 0 faces +Z. Quaternions are plain unit quaternions; only the view matrices
// care about handedness.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  bool contains(Vec2 p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
};

namespace math {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};

inline Quat identity() { return Quat(1, 0, 0, 0); }

inline Quat angleAxis(float degrees, Vec3 axis) {
  return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
}

// Rotation of Euler angles in degrees, applied Z, then X, then Y.
inline Quat euler(Vec3 degrees) {
  return angleAxis(degrees.y, kUp) * angleAxis(degrees.x, kRight) * angleAxis(degrees.z, kForward);
}
inline Quat euler(float x, float y, float z) { return euler(Vec3(x, y, z)); }

inline float repeat(float t, float length) {
  return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// An angle in radians as degrees in [0, 360).
inline float wrapDegrees(float rad) {
  float d = repeat(rad * kRad2Deg, 360.0f);
  return d >= 360.0f ? 0.0f : d;
}

// Euler angles of a rotation, each in [0, 360).
inline Vec3 eulerAngles(const Quat& q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));  // m[column][row]
  float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put all the remaining turn into yaw.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return Vec3(wrapDegrees(x), wrapDegrees(y), wrapDegrees(z));
}

// The yaw of eulerAngles() alone, for followers that steer by heading every frame.
inline float heading(const Quat& q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float y = std::abs(sx) < 0.9999f ? std::atan2(m[2][0], m[2][2]) : std::atan2(-m[0][2], m[0][0]);
  return wrapDegrees(y);
}

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

// Shortest signed difference between two angles in degrees, in (-180, 180].
inline float deltaAngle(float current, float target) {
  float d = repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

inline float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

inline float moveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

// Normalized vector, or zero for a vector too short to have a direction.
inline Vec3 normalizedOrZero(Vec3 v) {
  float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3(0);
}

// Spherical interpolation between rotations, t clamped to [0, 1].
inline Quat slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, clamp01(t)); }

// Rotation turning direction `from` onto direction `to`.
inline Quat fromToRotation(Vec3 from, Vec3 to) {
  from = normalizedOrZero(from);
  to = normalizedOrZero(to);
  if (from == Vec3(0) || to == Vec3(0)) return identity();
  float d = glm::dot(from, to);
  if (d > 0.999999f) return identity();
  if (d < -0.999999f) {
    Vec3 axis = glm::cross(kRight, from);
    if (glm::length(axis) < 1e-4f) axis = glm::cross(kUp, from);
    return glm::angleAxis(kPi, glm::normalize(axis));
  }
  return glm::rotation(from, to);
}

// Rotation looking along `forward` with `up` as near to up as possible.
inline Quat lookRotation(Vec3 forward, Vec3 up = kUp) {
  forward = normalizedOrZero(forward);
  if (forward == Vec3(0)) return identity();
  Vec3 right = glm::cross(up, forward);
  if (glm::length(right) < 1e-6f) right = glm::cross(kForward, forward);
  right = glm::normalize(right);
  Vec3 realUp = glm::cross(forward, right);
  glm::mat3 m(right, realUp, forward);  // columns: local X, Y, Z in world space
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace math
}  // namespace engine
