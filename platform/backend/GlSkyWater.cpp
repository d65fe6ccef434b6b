#include "platform/backend/Gl.h"
#include "platform/backend/GlRendererState.h"
#include "platform/render/Rendering.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

// The sky, and how much of the screen the water leaves to it and shows through.

namespace engine {

using gl::DrawItem;
using gl::Program;

Program& GlRenderer::State::skyProgram(const Material& skyMat, const Camera& cam) {
  bool textured = !skyMat.texture.empty(), ortho = cam.orthographic;
  return loaded(sky[(textured ? 2 : 0) + (ortho ? 1 : 0)],
                [&] { return gl::skyboxShader(textured, ortho); });
}

void GlRenderer::State::drawSky(const Material& skyMat, const Camera& cam, const Mat4& view,
                                const Mat4& proj, const int rows[2], bool behindScene) {
  Program& p = skyProgram(skyMat, cam);
  if (!p.id) return;
  // Rotation only: the sky is infinitely far away.
  Mat4 rotView = Mat4(glm::mat3(view));
  Mat4 inv = glm::inverse(proj * rotView);
  if (behindScene) {
    // At the far plane behind everything drawn so far: covered pixels fail the depth test.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);  // drawn first: what comes after simply covers it
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, rows[0], width, rows[1] - rows[0]);
  glUseProgram(p.id);
  glUniformMatrix4fv(p.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform4f(p.top, skyMat.color.r, skyMat.color.g, skyMat.color.b, 1);
  glUniform4f(p.bottom, skyMat.colorBottom.r, skyMat.colorBottom.g, skyMat.colorBottom.b, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures.get(skyMat.texture).id);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++drawCalls;
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
}

// The screen rectangle (x0, y0, x1, y1 in pixels) of an item's bounds cut off above `top` in the
// world; false when that part is off screen or there is none.
bool GlRenderer::State::screenRect(const DrawItem& it, const Mat4& viewProj, float top,
                                   std::array<int, 4>& r) const {
  Vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
  for (int c = 0; c < 8; ++c) {
    Vec3 corner((c & 1) ? it.hi.x : it.lo.x, (c & 2) ? it.hi.y : it.lo.y,
                (c & 4) ? it.hi.z : it.lo.z);
    Vec3 w(it.model * Vec4(corner, 1));
    lo = glm::min(lo, w), hi = glm::max(hi, w);
  }
  if (lo.y >= top) return false;
  hi.y = std::min(hi.y, top);
  float x0 = 1, y0 = 1, x1 = -1, y1 = -1;  // in normalised device coordinates
  for (int c = 0; c < 8; ++c) {
    Vec4 clip =
        viewProj * Vec4((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z, 1);
    if (clip.w <= 1e-4f) {  // reaches behind the camera: anywhere on screen
      x0 = y0 = -1, x1 = y1 = 1;
      break;
    }
    x0 = std::min(x0, clip.x / clip.w), x1 = std::max(x1, clip.x / clip.w);
    y0 = std::min(y0, clip.y / clip.w), y1 = std::max(y1, clip.y / clip.w);
  }
  if (x1 < -1 || y1 < -1 || x0 > 1 || y0 > 1) return false;
  auto px = [](float ndc, int size) {
    return std::clamp(static_cast<int>(std::floor((ndc * 0.5f + 0.5f) * size)), 0, size);
  };
  r = {px(x0, width), px(y0, height), px(x1, width) + 1, px(y1, height) + 1};
  return true;
}

// Screen rectangles of everything opaque that reaches below the top of the water and so shows
// through it; overlapping ones are merged.
void GlRenderer::State::underWater(const Mat4& viewProj) {
  submerged.clear();
  float top = -std::numeric_limits<float>::infinity();
  for (const DrawItem& w : water) top = std::max(top, w.model[3].y + 0.5f);  // waves rise 0.2
  for (const DrawItem& it : opaque) {
    // Only the part below the water's top shows through.
    std::array<int, 4> r;
    if (!screenRect(it, viewProj, top, r)) continue;
    for (size_t i = 0; i < submerged.size();) {
      const std::array<int, 4>& o = submerged[i];
      if (o[0] <= r[2] && r[0] <= o[2] && o[1] <= r[3] && r[1] <= o[3]) {
        r = {std::min(r[0], o[0]), std::min(r[1], o[1]), std::max(r[2], o[2]),
             std::max(r[3], o[3])};
        submerged.erase(submerged.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;  // the grown rectangle may now meet one already passed
      } else {
        ++i;
      }
    }
    submerged.push_back(r);
  }
}

// Whether the opaque scene leaves most of the screen's rows from rows[0] to rows[1] open: its
// items' screen rectangles, overlaps counted twice, cover at most a fifth of them. Sky drawn there
// before the scene is cheaper than sky behind it only while little of it is covered.
bool GlRenderer::State::mostlyOpen(const Mat4& viewProj, const int rows[2]) const {
  double covered = 0, band = static_cast<double>(width) * (rows[1] - rows[0]);
  for (const DrawItem& it : opaque) {
    std::array<int, 4> r;
    if (!screenRect(it, viewProj, std::numeric_limits<float>::infinity(), r)) continue;
    int y0 = std::max(r[1], rows[0]), y1 = std::min(r[3], rows[1]);
    if (y1 > y0) covered += static_cast<double>(std::min(r[2], width) - r[0]) * (y1 - y0);
    if (covered > band / 5) return false;
  }
  return true;
}

// The rows of the screen (first, end; bottom up) where the sky may show past opaque water; false
// when water covers every row. Only rows that one water surface covers edge to edge are left out.
bool GlRenderer::State::skyRows(const Mat4& viewProj, int rows[2]) const {
  constexpr int kBand = 8;
  // Each surface as a convex outline in pixels, once at the lowest and once at the highest the
  // waves take it: a row is covered only if it lies inside both.
  std::vector<std::vector<Vec2>> outlines;
  for (const DrawItem& w : water) {
    for (float dy : {-gl::kWaterWaveReach, gl::kWaterWaveReach}) {
      std::array<Vec4, 4> quad;
      for (int c = 0; c < 4; ++c) {
        Vec4 p =
            w.model * Vec4((c == 1 || c == 2) ? w.hi.x : w.lo.x, 0, c < 2 ? w.lo.z : w.hi.z, 1);
        p.y += dy;
        quad[c] = viewProj * p;
      }
      // Cut at the near and far planes so every corner left projects onto the screen.
      std::vector<Vec4> poly(quad.begin(), quad.end());
      for (float side : {1.0f, -1.0f}) {
        std::vector<Vec4> cut;
        for (size_t i = 0; i < poly.size(); ++i) {
          const Vec4& a = poly[i];
          const Vec4& b = poly[(i + 1) % poly.size()];
          float da = a.w * 0.999f + side * a.z, db = b.w * 0.999f + side * b.z;
          if (da >= 0) cut.push_back(a);
          if ((da >= 0) != (db >= 0)) cut.push_back(a + (b - a) * (da / (da - db)));
        }
        poly = std::move(cut);
      }
      std::vector<Vec2> outline;
      for (const Vec4& c : poly) {
        if (c.w <= 1e-6f) break;
        outline.emplace_back((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(width),
                             (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(height));
      }
      if (outline.size() != poly.size()) outline.clear();
      outlines.push_back(std::move(outline));
    }
  }
  auto inside = [](const std::vector<Vec2>& o, Vec2 p) {
    if (o.size() < 3) return false;
    int sign = 0;
    for (size_t i = 0; i < o.size(); ++i) {
      Vec2 a = o[i], b = o[(i + 1) % o.size()];
      float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      int sgn = cross > 0 ? 1 : cross < 0 ? -1 : 0;
      if (sgn == 0) continue;
      if (sign != 0 && sgn != sign) return false;
      sign = sgn;
    }
    return sign != 0;
  };
  rows[0] = height, rows[1] = 0;
  for (int y = 0; y < height; y += kBand) {
    float y0 = static_cast<float>(y) - 1, y1 = static_cast<float>(std::min(y + kBand, height)) + 1;
    float x0 = -1, x1 = static_cast<float>(width) + 1;
    bool covered = false;
    for (size_t i = 0; i + 1 < outlines.size() && !covered; i += 2) {
      covered = true;
      for (const std::vector<Vec2>* o : {&outlines[i], &outlines[i + 1]}) {
        covered = covered && inside(*o, {x0, y0}) && inside(*o, {x1, y0}) && inside(*o, {x0, y1}) &&
                  inside(*o, {x1, y1});
      }
    }
    if (!covered) rows[0] = std::min(rows[0], y), rows[1] = std::min(height, y + kBand);
  }
  return rows[0] < rows[1];
}

}  // namespace engine
