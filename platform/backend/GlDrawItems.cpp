#include "platform/backend/Gl.h"
#include "platform/backend/GlRendererState.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The meshes of a frame: which are seen, how finely, by which program, in which order, and of a
// water grid which cells.

namespace engine {
namespace {

void localBounds(const Mesh& mesh, Vec3& lo, Vec3& hi) {
  switch (mesh.shape) {
    case Mesh::Shape::Sphere:
    case Mesh::Shape::Box:
      lo = Vec3(-0.5f), hi = Vec3(0.5f);
      return;
    case Mesh::Shape::Cylinder:
      lo = Vec3(-0.5f, -1, -0.5f), hi = Vec3(0.5f, 1, 0.5f);
      return;
    case Mesh::Shape::Plane:
      lo = Vec3(-5, 0, -5), hi = Vec3(5, 0, 5);
      return;
    case Mesh::Shape::Triangles:
      break;
  }
  lo = hi = Vec3(0);
  if (mesh.vertices.empty()) return;
  lo = hi = mesh.vertices[0];
  for (Vec3 v : mesh.vertices) lo = glm::min(lo, v), hi = glm::max(hi, v);
}

float boundingRadius(const Mesh& mesh) {
  switch (mesh.shape) {
    case Mesh::Shape::Sphere:
      return 0.5f;
    case Mesh::Shape::Box:
      return 0.8661f;
    case Mesh::Shape::Cylinder:
      return 1.1181f;
    case Mesh::Shape::Plane:
      return 7.0711f;
    case Mesh::Shape::Triangles:
      break;
  }
  float r = 0;
  for (Vec3 v : mesh.vertices) r = std::max(r, glm::length(v));
  return r;
}

}  // namespace

using gl::DrawItem;
using gl::Program;

void GlRenderer::State::buildItems(Engine& engine, const Mat4& viewProj, Vec3 cameraPos) {
  gridsUsed = 0;
  opaque.clear();
  water.clear();
  blended.clear();
  float alpha = engine.time().physicsAlpha();
  const RenderSettings& rs = engine.renderSettings();
  // Frustum planes (Gribb-Hartmann) for bounding-sphere culling.
  Vec4 planes[6];
  Mat4 m = glm::transpose(viewProj);
  for (int i = 0; i < 3; ++i) {
    planes[2 * i] = m[3] + m[i];
    planes[2 * i + 1] = m[3] - m[i];
  }
  for (Vec4& p : planes) p /= glm::length(Vec3(p));

  for (const MeshRenderer* r : renderers) {
    if (!r->mesh) continue;
    const Transform& t = r->transform();
    Mat4 model = t.localToWorldMatrix();
    // Bodies are drawn between their last two physics poses so motion stays smooth at any rate.
    if (const Rigidbody* rb = r->gameObject().getComponentInParent<Rigidbody>();
        rb && rb->enabled()) {
      Vec3 pos;
      Quat rot;
      if (rb->renderPose(alpha, pos, rot)) {
        const Transform& bt = rb->transform();
        Mat4 drawn = glm::translate(Mat4(1), pos) * glm::mat4_cast(rot) *
                     glm::scale(Mat4(1), bt.lossyScale());
        model = (&bt == &t) ? drawn : drawn * glm::inverse(bt.localToWorldMatrix()) * model;
      }
    }
    Vec3 centre(model[3]);
    Vec3 axes(glm::length(Vec3(model[0])), glm::length(Vec3(model[1])),
              glm::length(Vec3(model[2])));
    float scale = std::max({axes.x, axes.y, axes.z});
    float bound = boundingRadius(*r->mesh) * scale;
    // Water waves rise above the flat mesh.
    float radius = bound + 0.5f;
    bool visible = true;
    for (const Vec4& p : planes) {
      if (glm::dot(Vec3(p), centre) + p.w < -radius) {
        visible = false;
        break;
      }
    }
    if (!visible) continue;
    // Round shapes (of unit diameter) get their level of detail from their size on screen, seen
    // from their nearest point; from inside the bounds the full shape is drawn. A cylinder is
    // round across X and Z only: a tall thin post has few pixels around.
    float distance = glm::length(centre - cameraPos);
    float nearest = distance - bound;
    float round = r->mesh->shape == Mesh::Shape::Cylinder ? std::max(axes.x, axes.z) : scale;
    float pixelRadius =
        nearest > 0 ? 0.5f * round / (nearest * frameLights.pixelSize.x + frameLights.pixelSize.y)
                    : std::numeric_limits<float>::infinity();
    const gl::GpuMesh* mesh = meshes.get(r->mesh, pixelRadius);
    if (!mesh) continue;

    const Material* mat = r->material() ? r->material().get() : &fallback;
    gl::MeshVariant v;
    if (mat->shader == "water") {
      v.surface = gl::MeshVariant::Surface::Water;
    } else if (mat->shader == "unlit" || mat->shader == "skybox") {
      v.surface = gl::MeshVariant::Surface::Unlit;
    } else if (mat->shader != "lit" && unknownShaders.insert(mat->shader).second) {
      Log::warning("render: " + mat->path + ": unknown shader '" + mat->shader + "', drawn lit");
    }
    GLuint tex = textures.get(mat->texture).id;
    v.textured = tex != textures.white().id;
    v.specular = v.surface == gl::MeshVariant::Surface::Lit && mat->smoothness > 0;
    // Fog starts well away from the camera: what lies wholly nearer is drawn without it.
    v.fog =
        v.surface == gl::MeshVariant::Surface::Water || (rs.fog && distance + bound > rs.fogStart);
    v.twoSided = !mesh->cull;
    v.dirLights = static_cast<uint8_t>(frameLights.dirs);
    v.pointLights = static_cast<uint8_t>(frameLights.points);
    bool water = v.surface == gl::MeshVariant::Surface::Water;
    DrawItem item{mesh,    mat,     tex, &meshProgram(v), nullptr, water, model,
                  Vec3(0), Vec3(0), -1,  distance};
    if (water) {
      v.overNothing = true;
      item.overNothing = &meshProgram(v);
    }
    localBounds(*r->mesh, item.lo, item.hi);
    if (water) {
      if (mesh->gridCells > 0) {
        if (gridsUsed == cellBounds.size()) cellBounds.emplace_back(), groupCoarse.emplace_back();
        item.grid = static_cast<int>(gridsUsed++);
        gridBounds(item, viewProj, cameraPos);
      }
      this->water.push_back(item);
    } else if (mat->color.a < 0.999f) {
      blended.push_back(item);
    } else {
      opaque.push_back(item);
    }
  }
  // Near first, so what is hidden behind fails the depth test before it is shaded.
  std::sort(opaque.begin(), opaque.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.distance < b.distance; });
  auto farFirst = [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; };
  std::sort(water.begin(), water.end(), farFirst);
  std::sort(blended.begin(), blended.end(), farFirst);
}

// Screen bounds (x0, y0, x1, y1 in pixels) of each group of two by two cells of a grid, from its
// corners at the lowest and the highest the waves take them, and which groups lie where the
// vertex program has merged their cells. A group wholly in front of the near plane is cut away
// (its bounds are empty); one reaching behind the camera may cover any pixel.
void GlRenderer::State::gridBounds(DrawItem& it, const Mat4& viewProj, Vec3 cameraPos) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr std::array<float, 4> kNone{kInf, kInf, -kInf, -kInf}, kAll{-kInf, -kInf, kInf, kInf};
  auto grow = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::array<float, 4>{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]),
                                std::max(a[3], b[3])};
  };
  const int n = it.mesh->gridCells, groups = n / 2;
  const Mat4 toClip = viewProj * it.model;
  const Vec4 up =
      viewProj * Vec4(0, gl::kWaterWaveReach, 0, 0);  // the waves move the surface along world Y
  // Cells merge from a footprint of a cell's size over twice kWaterCoarsePixels to one over
  // kWaterCoarsePixels; a group is drawn coarse only where every corner has merged, with a
  // margin for rounding in the program.
  float cell = 10.0f / static_cast<float>(n) *
               std::min(glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[2])));
  float from = cell / (2 * gl::kWaterCoarsePixels), to = cell / gl::kWaterCoarsePixels;
  float scale = 1 / std::max(to - from, 1e-6f);
  it.morph = Vec4(static_cast<float>(n), 1 / static_cast<float>(n), scale, -from * scale);
  cornerBounds.resize(static_cast<size_t>((n + 1) * (n + 1)));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      Vec3 local = gl::planePoint(gl::planeUv(i, j, n));
      Vec4 c = toClip * Vec4(local, 1);
      Corner& k = cornerBounds[static_cast<size_t>(i * (n + 1) + j)];
      k = Corner{kNone, false, true, false};
      Vec3 toCamera = cameraPos - Vec3(it.model * Vec4(local, 1));
      k.merged =
          gl::waterFootprint(toCamera, frameLights.pixelSize) * it.morph.z + it.morph.w >= 1.02f;
      for (const Vec4& p : {c - up, c + up}) {
        k.nearCut = k.nearCut && p.z < -p.w;
        if (p.w <= 1e-4f) {
          k.behind = true;
          continue;
        }
        float x = (p.x / p.w * 0.5f + 0.5f) * static_cast<float>(width);
        float y = (p.y / p.w * 0.5f + 0.5f) * static_cast<float>(height);
        k.bounds = grow(k.bounds, {x, y, x, y});
      }
    }
  }
  std::vector<std::array<float, 4>>& out = cellBounds[static_cast<size_t>(it.grid)];
  std::vector<uint8_t>& coarse = groupCoarse[static_cast<size_t>(it.grid)];
  out.resize(static_cast<size_t>(groups * groups));
  coarse.resize(out.size());
  for (int gi = 0; gi < groups; ++gi) {
    for (int gj = 0; gj < groups; ++gj) {
      std::array<float, 4> b = kNone;
      bool behind = false, nearCut = true, merged = true;
      for (int i = 2 * gi; i <= 2 * gi + 2; ++i) {
        for (int j = 2 * gj; j <= 2 * gj + 2; ++j) {
          const Corner& c = cornerBounds[static_cast<size_t>(i * (n + 1) + j)];
          b = grow(b, c.bounds);
          behind = behind || c.behind;
          nearCut = nearCut && c.nearCut;
          merged = merged && c.merged;
        }
      }
      size_t g = static_cast<size_t>(gi * groups + gj);
      out[g] = nearCut ? kNone : behind ? kAll : b;
      coarse[g] = merged ? 1 : 0;
    }
  }
}

// The index runs (into runCounts and runOffsets) of the grid's groups that can reach into `clip`,
// each fine or coarse as it lies; false when none can.
bool GlRenderer::State::gridRuns(const DrawItem& it, const std::array<int, 4>& clip) {
  runCounts.clear();
  runOffsets.clear();
  const int groups = it.mesh->gridCells / 2;
  const std::vector<std::array<float, 4>>& bounds = cellBounds[static_cast<size_t>(it.grid)];
  const std::vector<uint8_t>& coarse = groupCoarse[static_cast<size_t>(it.grid)];
  // A pixel's edge more on each side: the rasteriser samples pixel centres, never beyond.
  float x0 = static_cast<float>(clip[0]) - 1, y0 = static_cast<float>(clip[1]) - 1;
  float x1 = static_cast<float>(clip[2]) + 1, y1 = static_cast<float>(clip[3]) + 1;
  for (int g = 0; g < groups * groups; ++g) {
    const std::array<float, 4>& b = bounds[static_cast<size_t>(g)];
    if (b[0] > x1 || b[2] < x0 || b[1] > y1 || b[3] < y0) continue;
    bool c = coarse[static_cast<size_t>(g)] != 0;
    int first = c ? it.mesh->coarseFirst + g * gl::kGroupCoarseIndices : g * gl::kGroupFineIndices;
    GLsizei count = c ? gl::kGroupCoarseIndices : gl::kGroupFineIndices;
    const void* offset =
        reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t));
    // A run that goes on where the last one stopped joins it.
    if (!runCounts.empty() &&
        static_cast<const char*>(runOffsets.back()) + runCounts.back() * sizeof(uint32_t) ==
            offset) {
      runCounts.back() += count;
    } else {
      runCounts.push_back(count);
      runOffsets.push_back(offset);
    }
  }
  return !runCounts.empty();
}

void GlRenderer::State::drawItems(const std::vector<DrawItem>& items, Engine& engine, Vec3 camPos,
                                  const Mat4& viewProj, bool overNothing,
                                  const std::array<int, 4>* clip) {
  const Program* current = nullptr;
  const gl::GpuMesh* boundMesh = nullptr;
  GLuint boundTex = 0;
  int cull = -1;
  glActiveTexture(GL_TEXTURE0);
  for (const DrawItem& it : items) {
    Program& p = overNothing && it.overNothing ? *it.overNothing : *it.program;
    if (!p.id) continue;
    bool someCells = clip && it.grid >= 0;
    if (someCells && !gridRuns(it, *clip)) continue;
    if (&p != current) {
      current = &p;
      setFrameUniforms(p, engine, camPos, viewProj);
      glUseProgram(p.id);
    }
    if (it.mesh != boundMesh) {
      glBindVertexArray(it.mesh->vao);
      boundMesh = it.mesh;
    }
    if (it.texture != boundTex) {
      glBindTexture(GL_TEXTURE_2D, it.texture);
      boundTex = it.texture;
    }
    int wantCull = it.mesh->cull && !it.water ? 1 : 0;
    if (wantCull != cull) {
      cull = wantCull;
      if (cull)
        glEnable(GL_CULL_FACE);
      else
        glDisable(GL_CULL_FACE);
    }
    glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(it.model)));
    glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(it.model));
    glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
    const Color& c = it.material->color;
    glUniform4f(p.color, c.r, c.g, c.b, c.a);
    float smooth = math::clamp01(it.material->smoothness);
    glUniform1f(p.shininess, math::lerp(4.0f, 96.0f, smooth));
    glUniform1f(p.specular, it.material->smoothness * 0.6f);
    if (it.water) glUniform4fv(p.morph, 1, glm::value_ptr(it.morph));
    if (someCells) {
#ifdef __EMSCRIPTEN__
      // WebGL 2 has no multi-draw: one draw per run of cells.
      for (size_t run = 0; run < runCounts.size(); ++run)
        glDrawElements(GL_TRIANGLES, runCounts[run], GL_UNSIGNED_INT, runOffsets[run]);
#else
      glMultiDrawElements(GL_TRIANGLES, runCounts.data(), GL_UNSIGNED_INT, runOffsets.data(),
                          static_cast<GLsizei>(runCounts.size()));
#endif
    } else {
      glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    ++drawCalls;
  }
  glDisable(GL_CULL_FACE);
}

}  // namespace engine
