#include "platform/backend/GlFrustum.h"

#include "platform/backend/GlShaders.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::gl {

ConvexPolygon cut(const ConvexPolygon& poly, const Vec4& plane) {
  ConvexPolygon out;
  for (int i = 0; i < poly.size; ++i) {
    const Vec4& a = poly.at[static_cast<size_t>(i)];
    const Vec4& b = poly.at[static_cast<size_t>((i + 1) % poly.size)];
    float da = glm::dot(plane, a), db = glm::dot(plane, b);
    int adds = (da >= 0 ? 1 : 0) + ((da >= 0) != (db >= 0) ? 1 : 0);
    if (out.size + adds > static_cast<int>(out.at.size())) return poly;
    if (da >= 0) out.at[static_cast<size_t>(out.size++)] = a;
    if ((da >= 0) != (db >= 0))
      out.at[static_cast<size_t>(out.size++)] = a + (b - a) * (da / (da - db));
  }
  return out;
}

Frustum frustumOf(const Mat4& viewProj, Vec2 margin) {
  Frustum f;
  // Gribb-Hartmann: each plane from the projection's rows.
  Mat4 rows = glm::transpose(viewProj);
  const float wider[2] = {1 + margin.x, 1 + margin.y};
  for (int i = 0; i < 2; ++i) {
    f.planes[static_cast<size_t>(2 * i)] = rows[3] * wider[i] + rows[i];
    f.planes[static_cast<size_t>(2 * i + 1)] = rows[3] * wider[i] - rows[i];
  }
  f.planes[4] = rows[3] + rows[2];
  f.planes[5] = rows[3] - rows[2];
  for (Vec4& p : f.planes) p /= std::max(glm::length(Vec3(p)), 1e-20f);
  Mat4 inv = glm::inverse(viewProj);
  for (int k = 0; k < 8; ++k) {
    Vec4 p = inv * Vec4(k & 1 ? wider[0] : -wider[0], k & 2 ? wider[1] : -wider[1],
                        k & 4 ? 1.0f : -1.0f, 1.0f);
    f.corners[static_cast<size_t>(k)] = Vec3(p) / p.w;
  }
  return f;
}

float largestCosine(Vec3 from, Vec3 corner, const std::array<Vec3, 3>& edges, Vec3 along,
                    const Frustum& frustum) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::array<Vec4, 8> box;
  for (int k = 0; k < 8; ++k) {
    box[static_cast<size_t>(k)] =
        Vec4(corner + (k & 1 ? edges[0] : Vec3(0)) + (k & 2 ? edges[1] : Vec3(0)) +
                 (k & 4 ? edges[2] : Vec3(0)),
             1);
  }
  // Only the planes that cut the box shape the part inside.
  std::array<int, 6> cutting;
  int cuts = 0;
  for (int i = 0; i < 6; ++i) {
    int out = 0;
    for (const Vec4& p : box) out += glm::dot(frustum.planes[static_cast<size_t>(i)], p) < 0;
    if (out == 8) return -kInf;
    if (out > 0) cutting[static_cast<size_t>(cuts++)] = i;
  }
  if (cuts == 0) return largestCosine(from, corner, edges, along);
  glm::mat3 m(edges[0], edges[1], edges[2]);
  if (std::abs(glm::determinant(m)) < 1e-12f) return 1;
  glm::mat3 inv = glm::inverse(m);
  // 1 where the view ray whose mirror is `along` meets the part inside: the ray's stretch in the
  // box, shortened by each plane.
  float enter = 0, leave = kInf;
  insideUnitCube(inv * (from - corner), inv * -along, enter, leave);
  for (int c = 0; c < cuts; ++c) {
    const Vec4& plane = frustum.planes[static_cast<size_t>(cutting[static_cast<size_t>(c)])];
    float at = glm::dot(plane, Vec4(from, 1)), towards = glm::dot(Vec3(plane), along);
    if (std::abs(towards) < 1e-12f) {
      if (at < 0) leave = -kInf;
    } else if (towards > 0) {
      leave = std::min(leave, at / towards);
    } else {
      enter = std::max(enter, at / towards);
    }
  }
  if (enter <= leave) return 1;
  // Otherwise the largest lies on an edge of the part inside: on a face of the box cut by the
  // planes, or on an edge of the frustum where it runs through the box.
  float most = -kInf;
  auto edge = [&](Vec3 a, Vec3 b) {
    Vec3 wa = glm::normalize(from - a), wb = glm::normalize(from - b);
    most = std::max({most, glm::dot(wa, along), glm::dot(wb, along), arcCosine(wa, wb, along)});
  };
  for (int face = 0; face < 6; ++face) {
    ConvexPolygon poly;
    poly.size = 4;
    const std::array<int, 4> at = boxFaceCorners(face);
    for (size_t i = 0; i < 4; ++i) poly.at[i] = box[static_cast<size_t>(at[i])];
    for (int c = 0; c < cuts && poly.size > 0; ++c) {
      poly = cut(poly, frustum.planes[static_cast<size_t>(cutting[static_cast<size_t>(c)])]);
    }
    for (int i = 0; i < poly.size; ++i) {
      edge(Vec3(poly.at[static_cast<size_t>(i)]),
           Vec3(poly.at[static_cast<size_t>((i + 1) % poly.size)]));
    }
  }
  // A frustum edge runs where two of its planes meet, through the box only if both cut it.
  auto cutsBox = [&](int plane) {
    return std::find(cutting.begin(), cutting.begin() + cuts, plane) != cutting.begin() + cuts;
  };
  for (int i = 0; i < 8; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      if (i >> axis & 1) continue;
      int b = (axis + 1) % 3, c = (axis + 2) % 3;
      if (!cutsBox(2 * b + (i >> b & 1)) || !cutsBox(2 * c + (i >> c & 1))) continue;
      Vec3 a = frustum.corners[static_cast<size_t>(i)];
      Vec3 d = frustum.corners[static_cast<size_t>(i | 1 << axis)] - a;
      float t0 = 0, t1 = 1;
      insideUnitCube(inv * (a - corner), inv * d, t0, t1);
      if (t0 <= t1) edge(a + d * t0, a + d * t1);
    }
  }
  return most;
}

}  // namespace engine::gl
