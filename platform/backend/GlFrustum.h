#pragma once

#include "platform/core/Math.h"

#include <array>

namespace engine::gl {

// A convex polygon of a few corners, kept without allocating.
struct ConvexPolygon {
  std::array<Vec4, 16> at;
  int size = 0;
};
// The corners of face `face` of a box (along axis face / 2, on its high side when face is odd), as
// indices into its eight corners (bits 0, 1, 2 set for the high side along x, y, z), in order
// around the face.
inline std::array<int, 4> boxFaceCorners(int face) {
  int axis = face / 2, side = face % 2 ? 1 << axis : 0;
  int u = 1 << ((axis + 1) % 3), w = 1 << ((axis + 2) % 3);
  return {side, side | u, side | u | w, side | w};
}
// The part of `poly` where dot(plane, p) >= 0. Rounding that would leave more corners than fit
// keeps the whole polygon: more, never less.
ConvexPolygon cut(const ConvexPolygon& poly, const Vec4& plane);

// What a camera can draw, in world space: the half-spaces dot(n, p) + w >= 0 its view volume is
// made of, and that volume's corners.
struct Frustum {
  std::array<Vec4, 6> planes;   // left, right, bottom, top, near, far
  std::array<Vec3, 8> corners;  // bit 0 set: right, bit 1: top, bit 2: far
};

// The view volume of `viewProj`, wider across and up by `margin` (in normalised device units) on
// each side, so that rounding never leaves out what a pixel at the screen's edge shows.
Frustum frustumOf(const Mat4& viewProj, Vec2 margin);

// As largestCosine, over only the part of the parallelepiped inside `frustum`: of what can be on
// screen. Minus infinity where none of it lies inside.
float largestCosine(Vec3 from, Vec3 corner, const std::array<Vec3, 3>& edges, Vec3 along,
                    const Frustum& frustum);

}  // namespace engine::gl
