#include "platform/backend/Gl.h"
#include "platform/backend/GlFrustum.h"
#include "platform/backend/GlRendererState.h"
#include "platform/core/Log.h"
#include "platform/render/Rendering.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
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

namespace {

// The sky over rows[0] to rows[1] (bottom up) of the bound target, each pixel shaded along the
// ray `inv` takes its place to.
void skyPass(const Program& p, const Material& skyMat, GLuint texture, GLuint vao, int width,
             const Mat4& inv, const int rows[2], bool flip) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, rows[0], width, rows[1] - rows[0]);
  glUseProgram(p.id);
  glUniformMatrix4fv(p.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform4f(p.top, skyMat.color.r, skyMat.color.g, skyMat.color.b, 1);
  glUniform4f(p.bottom, skyMat.colorBottom.r, skyMat.colorBottom.g, skyMat.colorBottom.b, 1);
  glUniform1f(p.flip, flip ? 1.0f : 0.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

void GlRenderer::State::drawSky(const Material& skyMat, const Camera& cam, const Mat4& view,
                                const Mat4& proj, const int rows[2], bool behindScene) {
  Program& p = skyProgram(skyMat, cam);
  if (!p.id) return;
  if (behindScene) {
    // At the far plane behind everything drawn so far: covered pixels fail the depth test.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);  // drawn first: what comes after simply covers it
  }
  // Rotation only: the sky is infinitely far away.
  Mat4 inv = glm::inverse(proj * Mat4(glm::mat3(view)));
  skyPass(p, skyMat, textures.get(skyMat.texture).id, emptyVao, width, inv, rows, false);
  ++drawCalls;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
}

bool GlRenderer::State::skyFromCache(const Material& skyMat, const Camera& cam, const Mat4& view,
                                     const Mat4& proj, const int rows[2]) {
#ifdef __EMSCRIPTEN__
  // A browser's screen is often multisampled, which a copy cannot reach, and its GPU shades the
  // sky for next to nothing.
  (void)skyMat, (void)cam, (void)view, (void)proj, (void)rows;
  return false;
#else
  if (!cacheSky || cam.orthographic || !skyMat.texture.empty()) return false;
  if (sampleBuffers < 0) glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  if (sampleBuffers != 0) return false;
  Program& p = skyProgram(skyMat, cam);
  if (!p.id) return false;
  SkyCache& c = skyCache;
  GLint drawTarget = 0, readTarget = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawTarget);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readTarget);
  if (!c.framebuffer || c.width != width || c.height != height) {
    if (!c.texture) glGenTextures(1, &c.texture);
    glBindTexture(GL_TEXTURE_2D, c.texture);
    // Laid out as the software rasteriser keeps a window (blue first), so the copy is a plain
    // copy of memory there and not a shaded pass.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (!c.framebuffer) glGenFramebuffers(1, &c.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.texture, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawTarget));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readTarget));
    if (!complete) {
      Log::warning("render: sky copy: a " + std::to_string(width) + "x" + std::to_string(height) +
                   " picture cannot be drawn into; the sky is shaded every frame");
      cacheSky = false;
      return false;
    }
    c.width = width, c.height = height;
    c.rows[0] = c.rows[1] = 0;
  }
  // The heading turns every ray about the vertical, which keeps how far up it points: taken out,
  // what is left changes only as the camera tilts or rolls.
  glm::mat3 turn(view);
  Vec3 ahead(turn[0][2], turn[1][2], turn[2][2]);
  float heading = std::atan2(ahead.x, ahead.z);
  float cs = std::cos(heading), sn = std::sin(heading);
  turn = turn * glm::mat3(Vec3(cs, 0, -sn), Vec3(0, 1, 0), Vec3(sn, 0, cs));
  // The copy is kept while no pixel of it can be half a colour level from the sky this frame would
  // shade. An element of the turn off by e moves a ray's height by at most 4.8e, the lens's
  // scale off by a share e by 2e; the gradient climbs at most 1.5 / 0.53 of the colours' span per
  // unit of height.
  const Color &top = skyMat.color, &bottom = skyMat.colorBottom;
  float span = std::max({1.0f / 255, std::abs(top.r - bottom.r), std::abs(top.g - bottom.g),
                         std::abs(top.b - bottom.b)});
  const float step = 0.5f / 255 / (1.5f / 0.53f * span) / (4.8f + 2.0f);
  auto sameColor = [](const Color& a, const Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
  };
  bool same = sameColor(c.top, top) && sameColor(c.bottom, bottom);
  for (int i = 0; i < 4 && same; ++i) {
    for (int j = 0; j < 4 && same; ++j) {
      bool scale = (i == 0 && j == 0) || (i == 1 && j == 1);
      same = scale ? std::abs(proj[i][j] - c.proj[i][j]) <= step * std::abs(proj[i][j])
                   : proj[i][j] == c.proj[i][j];
    }
  }
  for (int i = 0; i < 3 && same; ++i) {
    for (int j = 0; j < 3 && same; ++j) same = std::abs(turn[i][j] - c.turn[i][j]) <= step;
  }
  if (!same) {
    c.turn = turn;
    c.proj = proj, c.top = skyMat.color, c.bottom = skyMat.colorBottom;
    c.rows[0] = c.rows[1] = 0;
  }
  if (rows[0] < c.rows[0] || rows[1] > c.rows[1]) {
    int band[2] = {rows[0], rows[1]};
    if (c.rows[0] < c.rows[1])
      band[0] = std::min(band[0], c.rows[0]), band[1] = std::max(band[1], c.rows[1]);
    // Upside down: the copy back turns it over, which is what a window the rasteriser keeps top
    // row first needs to be a plain copy.
    int flipped[2] = {height - band[1], height - band[0]};
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.framebuffer);
    glDisable(GL_DEPTH_TEST);
    skyPass(p, skyMat, 0, emptyVao, width, glm::inverse(proj * Mat4(c.turn)), flipped, true);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawTarget));
    c.rows[0] = band[0], c.rows[1] = band[1];
    ++c.drawn;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.framebuffer);
  glBlitFramebuffer(0, height - rows[0], width, height - rows[1], 0, rows[0], width, rows[1],
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readTarget));
  ++drawCalls;
  return true;
#endif
}

namespace {

using Polygon = gl::ConvexPolygon;

// The corners of face `face` of a box given by its eight corners (as gl::boxFaceCorners), in
// order around the face; returns the face's outward normal, not normalised.
Vec3 boxFace(const std::array<Vec3, 8>& corners, int face, std::array<Vec3, 4>& out) {
  const std::array<int, 4> at = gl::boxFaceCorners(face);
  for (size_t i = 0; i < 4; ++i) out[i] = corners[static_cast<size_t>(at[i])];
  Vec3 n = glm::cross(out[1] - out[0], out[3] - out[0]);
  Vec3 centre = (corners[0] + corners[7]) * 0.5f;
  return glm::dot(n, (out[0] + out[2]) * 0.5f - centre) < 0 ? -n : n;
}

}  // namespace

// Screen rectangles (x0, y0, x1, y1 in pixels, none overlapping another) that hold every pixel
// where opaque scenery reaching below the top of the water shows through it. Of a box only the
// faces towards the camera can show, and of those only what lies below the water's top and is not
// hidden inside or behind another box: thin slanted strips where the box's bounds would cover a
// wide rectangle. The outlines are gathered as spans over bands of rows, and the spans joined into
// rectangles while that adds fewer pixels than another draw of the water costs.
void GlRenderer::State::underWater(const Mat4& viewProj, Vec3 camPos) {
  submerged.clear();
  if (width <= 0 || height <= 0) return;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float top = -kInf;
  // The waves lift the surface by at most their reach.
  for (const DrawItem& w : water) {
    for (int c = 0; c < 8; ++c) {
      Vec3 local((c & 1) ? w.hi.x : w.lo.x, (c & 2) ? w.hi.y : w.lo.y, (c & 4) ? w.hi.z : w.lo.z);
      top = std::max(top, Vec3(w.model * Vec4(local, 1)).y + gl::kWaterWaveReach);
    }
  }
  const bool ortho = frameLights.ortho > 0;
  const int bands = (height + kUnderWaterBand - 1) / kUnderWaterBand;
  bandSpans.resize(static_cast<size_t>(bands));
  for (auto& spans : bandSpans) spans.clear();

  // The screen bounds (x0, y0, x1, y1 in pixels) of points in the world, or all of the screen and
  // beyond when one lies nearer than the near plane.
  auto screenBounds = [&](const Vec3* points, int count) {
    std::array<float, 4> b{kInf, kInf, -kInf, -kInf};
    for (int i = 0; i < count; ++i) {
      Vec4 c = viewProj * Vec4(points[i], 1);
      if (c.z + c.w <= 0) return std::array<float, 4>{-kInf, -kInf, kInf, kInf};
      float x = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(width);
      float y = (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(height);
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
    return b;
  };
  // The opaque items reaching below the top, each by the corners of its bounds in the world, and
  // the boxes that may hide them.
  reaching.clear();
  hiding.clear();
  for (const DrawItem& it : opaque) {
    Reaching r{&it, {}, {}, Vec3(kInf), Vec3(-kInf), {}};
    for (int c = 0; c < 8; ++c) {
      Vec3 local((c & 1) ? it.hi.x : it.lo.x, (c & 2) ? it.hi.y : it.lo.y,
                 (c & 4) ? it.hi.z : it.lo.z);
      Vec3 w(it.model * Vec4(local, 1));
      r.corners[static_cast<size_t>(c)] = w;
      r.lo = glm::min(r.lo, w), r.hi = glm::max(r.hi, w);
    }
    // A box wholly beyond the near plane hides what lies inside it or behind it: a ray to such a
    // point passes its drawn front first. Pulled in by about two pixels at its far side, so what
    // lies on or near its faces stays.
    if (it.solidBox && !ortho) {
      bool drawn = true;
      for (Vec3 c : r.corners) {
        Vec4 clip = viewProj * Vec4(c, 1);
        drawn = drawn && clip.z + clip.w > 0;
      }
      float margin =
          2 * ((glm::length((r.lo + r.hi) * 0.5f - camPos) + glm::length(r.hi - r.lo) * 0.5f) *
                   frameLights.pixelSize.x +
               frameLights.pixelSize.y);
      std::array<Vec3, 4> face;
      for (int f = 0; f < 6 && drawn; ++f) {
        Vec3 n = math::normalizedOrZero(boxFace(r.corners, f, face));
        r.planes[static_cast<size_t>(f)] =
            Vec4(n, margin - glm::dot(n, (face[0] + face[2]) * 0.5f));
      }
      if (drawn) {
        r.screen = screenBounds(r.corners.data(), 8);
        hiding.push_back(r);
      }
    }
    if (r.lo.y < top) reaching.push_back(r);
  }

  // Whether the segment from the eye to p passes through the pulled-in box.
  auto behind = [&](const Reaching& o, const Vec4& p) {
    float enter = 0, leave = 1;
    for (const Vec4& plane : o.planes) {
      float at = glm::dot(Vec3(plane), camPos) + plane.w;
      float along = glm::dot(Vec3(plane), Vec3(p) - camPos);
      if (along == 0) {
        if (at > 0) return false;
      } else if (along < 0) {
        enter = std::max(enter, -at / along);
      } else {
        leave = std::min(leave, -at / along);
      }
      if (enter > leave) return false;
    }
    return true;
  };
  // Adds the outline of a convex world polygon's part below the water's top, as drawn on screen.
  const Vec4 belowTop(0, -1, 0, top), nearPlane(0, 0, 1, 1);
  auto addPolygon = [&](const Polygon& world) {
    Polygon poly = cut(world, belowTop);
    for (int i = 0; i < poly.size; ++i)
      poly.at[static_cast<size_t>(i)] = viewProj * poly.at[static_cast<size_t>(i)];
    // What lies nearer than the near plane is not drawn; what is left lies in front of the eye.
    poly = cut(poly, nearPlane);
    if (poly.size == 0) return;
    std::array<Vec2, 16> outline;
    float y0 = kInf, y1 = -kInf;
    for (int i = 0; i < poly.size; ++i) {
      const Vec4& c = poly.at[static_cast<size_t>(i)];
      Vec2 v((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(width),
             (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(height));
      outline[static_cast<size_t>(i)] = v;
      y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    // Rows whose pixel centres the outline can reach, half a pixel to spare for rounding.
    int first = std::max(0, static_cast<int>(std::floor(y0)));
    int last = std::min(height - 1, static_cast<int>(std::floor(y1)));
    for (int b = first / kUnderWaterBand; b <= last / kUnderWaterBand; ++b) {
      // The outline's reach across the band: on a convex outline, that of its edges cut to it.
      float lo = static_cast<float>(b * kUnderWaterBand);
      float hi = lo + static_cast<float>(kUnderWaterBand);
      float x0 = kInf, x1 = -kInf;
      for (int i = 0; i < poly.size; ++i) {
        Vec2 a = outline[static_cast<size_t>(i)];
        Vec2 e = outline[static_cast<size_t>((i + 1) % poly.size)];
        if (std::max(a.y, e.y) < lo || std::min(a.y, e.y) > hi) continue;
        for (float y : {lo, hi}) {
          if ((a.y - y) * (e.y - y) < 0) {
            float x = a.x + (e.x - a.x) * ((y - a.y) / (e.y - a.y));
            x0 = std::min(x0, x), x1 = std::max(x1, x);
          }
        }
        for (Vec2 v : {a, e}) {
          if (v.y >= lo && v.y <= hi) x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
        }
      }
      if (x0 > x1) continue;
      int from = std::max(0, static_cast<int>(std::floor(x0)));
      int to = std::min(width, static_cast<int>(std::floor(x1)) + 1);
      if (from < to) bandSpans[static_cast<size_t>(b)].push_back({from, to});
    }
  };
  // Adds a face of `self` less what other boxes hide of it, in convex pieces: of each box, what
  // lies outside each of its planes in turn of what lies inside those before.
  auto addFace = [&](const Reaching& self, const Polygon& face) {
    Vec3 lo(kInf), hi(-kInf);
    std::array<Vec3, 16> points;
    for (int i = 0; i < face.size; ++i) {
      points[static_cast<size_t>(i)] = Vec3(face.at[static_cast<size_t>(i)]);
      lo = glm::min(lo, points[static_cast<size_t>(i)]);
      hi = glm::max(hi, points[static_cast<size_t>(i)]);
    }
    std::array<float, 4> seen = screenBounds(points.data(), face.size);
    pieces.clear();
    pieces.push_back(face);
    for (const Reaching& o : hiding) {
      // A box hides nothing of a face it does not cover on screen.
      if (o.item == self.item || seen[0] > o.screen[2] || seen[2] < o.screen[0] ||
          seen[1] > o.screen[3] || seen[3] < o.screen[1]) {
        continue;
      }
      bool touches =
          glm::all(glm::lessThanEqual(lo, o.hi)) && glm::all(glm::lessThanEqual(o.lo, hi));
      for (size_t k = 0, count = pieces.size(); k < count; ++k) {
        Polygon rest = pieces[k];
        if (rest.size == 0) continue;
        for (int i = 0; i < rest.size; ++i)
          points[static_cast<size_t>(i)] = Vec3(rest.at[static_cast<size_t>(i)]);
        std::array<float, 4> b = screenBounds(points.data(), rest.size);
        bool hidden = b[0] >= o.screen[0] && b[1] >= o.screen[1] && b[2] <= o.screen[2] &&
                      b[3] <= o.screen[3];
        for (int i = 0; i < rest.size && hidden; ++i)
          hidden = behind(o, rest.at[static_cast<size_t>(i)]);
        if (hidden) {
          pieces[k].size = 0;
          continue;
        }
        if (!touches) continue;
        pieces[k].size = 0;
        for (const Vec4& plane : o.planes) {
          Polygon out = cut(rest, plane);
          rest = cut(rest, -plane);
          if (out.size >= 3) {
            if (pieces[k].size == 0)
              pieces[k] = out;
            else
              pieces.push_back(out);
          }
          if (rest.size == 0) break;
        }
      }
    }
    for (const Polygon& piece : pieces) {
      if (piece.size >= 3) addPolygon(piece);
    }
  };
  const Vec3 eye = ortho ? -frameLights.viewDir : camPos;
  for (const Reaching& r : reaching) {
    // Wholly behind one box, bounds and all: nothing of it shows.
    std::array<Vec3, 8> part;
    for (size_t c = 0; c < 8; ++c) part[c] = glm::min(r.corners[c], Vec3(kInf, top, kInf));
    std::array<float, 4> seen = screenBounds(part.data(), 8);
    bool hidden = false;
    for (size_t k = 0; k < hiding.size() && !hidden; ++k) {
      const Reaching& o = hiding[k];
      hidden = o.item != r.item && seen[0] >= o.screen[0] && seen[1] >= o.screen[1] &&
               seen[2] <= o.screen[2] && seen[3] <= o.screen[3];
      for (size_t c = 0; c < 8 && hidden; ++c) hidden = behind(o, Vec4(part[c], 1));
    }
    if (hidden) continue;
    Polygon poly;
    poly.size = 4;
    if (r.item->solidBox) {
      std::array<Vec3, 4> face;
      for (int f = 0; f < 6; ++f) {
        Vec3 n = boxFace(r.corners, f, face);
        Vec3 toEye = ortho ? eye : eye - (face[0] + face[2]) * 0.5f;
        // Culled when it faces away; one seen edge on may still cover a pixel or two.
        if (glm::dot(math::normalizedOrZero(n), math::normalizedOrZero(toEye)) < -1e-3f) continue;
        for (size_t c = 0; c < 4; ++c) poly.at[c] = Vec4(face[c], 1);
        addFace(r, poly);
      }
    } else {
      // Anything else lies inside its bounds cut at the water's top, and a ray to a point of it
      // enters them through a face towards the eye, unless that is cut away by the near plane:
      // then every face's outline is taken, and nothing of it counts as hidden.
      Vec3 lo = r.lo, hi = r.hi;
      hi.y = std::min(hi.y, top);
      bool nearCut = false;
      for (int c = 0; c < 8; ++c) {
        Vec4 clip =
            viewProj * Vec4((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z, 1);
        nearCut = nearCut || clip.z + clip.w < 0;
      }
      for (int f = 0; f < 6; ++f) {
        int axis = f / 2, u = (axis + 1) % 3, w = (axis + 2) % 3;
        Vec3 n(0);
        n[axis] = f % 2 ? 1.0f : -1.0f;
        for (size_t c = 0; c < 4; ++c) {
          Vec3 p = f % 2 ? hi : lo;
          p[u] = (c == 1 || c == 2) ? hi[u] : lo[u];
          p[w] = c < 2 ? lo[w] : hi[w];
          poly.at[c] = Vec4(p, 1);
        }
        Vec3 toEye = ortho ? eye : eye - Vec3(poly.at[0] + poly.at[2]) * 0.5f;
        if (nearCut) {
          addPolygon(poly);
        } else if (glm::dot(n, math::normalizedOrZero(toEye)) >= -1e-3f) {
          addFace(r, poly);
        }
      }
    }
  }

  // Bottom up, each band's spans join the rectangles that reached the band below where that adds
  // fewer pixels than a draw costs and meets no other rectangle; the rest start rectangles.
  auto area = [](const std::array<int, 4>& r) { return (r[2] - r[0]) * (r[3] - r[1]); };
  auto meets = [](const std::array<int, 4>& a, const std::array<int, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  };
  for (int b = 0; b < bands; ++b) {
    std::vector<std::array<int, 2>>& spans = bandSpans[static_cast<size_t>(b)];
    std::sort(spans.begin(), spans.end());
    int y0 = b * kUnderWaterBand, y1 = std::min(height, y0 + kUnderWaterBand);
    for (size_t i = 0; i < spans.size();) {
      std::array<int, 4> s{spans[i][0], y0, spans[i][1], y1};
      for (++i; i < spans.size() && (spans[i][0] - s[2]) * (y1 - y0) <= kUnderWaterDrawPixels; ++i)
        s[2] = std::max(s[2], spans[i][1]);
      bool joined = false;
      for (size_t k = 0; k < submerged.size() && !joined; ++k) {
        std::array<int, 4>& o = submerged[k];
        if (o[3] < y0) continue;  // ended below the last band
        std::array<int, 4> u{std::min(o[0], s[0]), o[1], std::max(o[2], s[2]), y1};
        if (area(u) - area(o) - area(s) > kUnderWaterDrawPixels) continue;
        bool free = true;
        for (size_t j = 0; j < submerged.size() && free; ++j)
          free = j == k || !meets(u, submerged[j]);
        if (free) o = u, joined = true;
      }
      if (joined) continue;
      // What of it no rectangle already reaching into the band holds starts new ones: the water
      // is blended once a pixel.
      covered.clear();
      for (const std::array<int, 4>& o : submerged) {
        if (o[3] >= y1 && o[0] < s[2] && s[0] < o[2]) covered.push_back({o[0], o[2]});
      }
      std::sort(covered.begin(), covered.end());
      int x = s[0];
      for (const std::array<int, 2>& c : covered) {
        if (c[0] > x) submerged.push_back({x, y0, c[0], y1});
        x = std::max(x, c[1]);
      }
      if (x < s[2]) submerged.push_back({x, y0, s[2], y1});
    }
  }
}

// Whether the opaque scene leaves most of the screen's rows from rows[0] to rows[1] open: its
// items' screen bounds, overlaps counted twice, cover at most a fifth of them. Sky drawn there
// before the scene is cheaper than sky behind it only while little of it is covered.
bool GlRenderer::State::mostlyOpen(const Mat4& viewProj, const int rows[2]) const {
  double covered = 0, band = static_cast<double>(width) * (rows[1] - rows[0]);
  for (const DrawItem& it : opaque) {
    Mat4 toClip = viewProj * it.model;
    float x0 = 1, y0 = 1, x1 = -1, y1 = -1;  // in normalised device coordinates
    for (int c = 0; c < 8; ++c) {
      Vec4 clip = toClip * Vec4((c & 1) ? it.hi.x : it.lo.x, (c & 2) ? it.hi.y : it.lo.y,
                                (c & 4) ? it.hi.z : it.lo.z, 1);
      if (clip.w <= 1e-4f) {  // reaches behind the camera: anywhere on screen
        x0 = y0 = -1, x1 = y1 = 1;
        break;
      }
      x0 = std::min(x0, clip.x / clip.w), x1 = std::max(x1, clip.x / clip.w);
      y0 = std::min(y0, clip.y / clip.w), y1 = std::max(y1, clip.y / clip.w);
    }
    auto px = [](float ndc, int size) {
      return std::clamp((ndc * 0.5f + 0.5f) * static_cast<float>(size), 0.0f,
                        static_cast<float>(size));
    };
    float from = std::max(px(y0, height), static_cast<float>(rows[0]));
    float to = std::min(px(y1, height), static_cast<float>(rows[1]));
    if (to > from) covered += static_cast<double>(px(x1, width) - px(x0, width)) * (to - from);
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
      Polygon poly;
      poly.size = 4;
      std::copy(quad.begin(), quad.end(), poly.at.begin());
      for (float side : {1.0f, -1.0f}) poly = cut(poly, Vec4(0, 0, side, 0.999f));
      std::vector<Vec2> outline;
      for (int i = 0; i < poly.size; ++i) {
        const Vec4& c = poly.at[static_cast<size_t>(i)];
        if (c.w <= 1e-6f) break;
        outline.emplace_back((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(width),
                             (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(height));
      }
      if (static_cast<int>(outline.size()) != poly.size) outline.clear();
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
