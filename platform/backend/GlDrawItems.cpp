#include "platform/backend/Gl.h"
#include "platform/backend/GlFrustum.h"
#include "platform/backend/GlRendererState.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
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

// Whether the highlight of a flat-faced lit mesh can reach a quarter of a colour level anywhere
// on a face the camera sees. Over a face's plane the highlight peaks once, where the light's
// mirror image is seen; on a face that holds no such point it is highest on the face's edges,
// which are sampled finely. Where it cannot, the mesh is drawn matte: the same picture.
bool highlightShows(const Mat4& model, Mesh::Shape shape, Vec3 camPos, const gl::FrameLights& f,
                    float shininess, float strength) {
  if (strength <= 0 || f.dirs == 0) return false;
  constexpr int kEdgeSamples = 16;
  glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(model)));
  // The faces lit and seen, each with the cosine between normal and half vector below which its
  // highlight stays under the budget shared between the lights: a mirror point on any of them
  // answers before an edge is scanned.
  struct Face {
    Vec3 n, l, centre, eu, ew;
    float least;
  };
  std::array<Face, 6 * gl::kMaxLights> faces;
  size_t count = 0;
  for (int i = 0; i < f.dirs; ++i) {
    Vec3 l = f.dirDir[i];
    float light = std::max({f.dirColor[i].x, f.dirColor[i].y, f.dirColor[i].z});
    float budget = 0.25f / 255.0f / static_cast<float>(f.dirs);
    if (light * strength <= budget) continue;
    float least = std::pow(budget / (light * strength), 1.0f / shininess);
    for (int face = 0; face < 6; ++face) {
      int axis = face / 2;
      float side = face % 2 ? -1.0f : 1.0f;
      if (shape == Mesh::Shape::Plane && face != 2) continue;
      Vec3 n = math::normalizedOrZero(normalMat[axis] * side);
      if (glm::dot(n, l) <= 0) continue;  // unlit side: no highlight
      Vec3 local(0);
      float half = shape == Mesh::Shape::Plane ? 5.0f : 0.5f;
      if (shape != Mesh::Shape::Plane) local[axis] = 0.5f * side;
      Vec3 centre(model * Vec4(local, 1));
      if (glm::dot(n, camPos - centre) <= 0) continue;  // seen from behind: culled
      Vec3 u(0), w(0);
      u[(axis + 1) % 3] = half;
      w[(axis + 2) % 3] = half;
      Vec3 eu(model * Vec4(u, 0)), ew(model * Vec4(w, 0));
      // The mirror point: seen from the camera along the light's reflection.
      Vec3 mirror = 2 * glm::dot(n, l) * n - l;
      Vec3 peak = camPos - mirror * (glm::dot(n, camPos - centre) / glm::dot(n, l));
      Vec3 d = peak - centre;
      if (std::abs(glm::dot(d, eu)) <= glm::dot(eu, eu) &&
          std::abs(glm::dot(d, ew)) <= glm::dot(ew, ew)) {
        return true;
      }
      faces[count++] = {n, l, centre, eu, ew, least};
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const Face& fc = faces[i];
    // A cheap bound first: the face lies in a sphere that the camera sees within an angle of the
    // direction to its centre, which bounds how near the normal and how far from the light any
    // view of it turns. n.h = (n.l + n.v) / |l + v| stays below the largest n.v over the least
    // |l + v|, with a little to spare for rounding.
    float reach = glm::length(fc.eu) + glm::length(fc.ew);
    Vec3 toCamera = camPos - fc.centre;
    float away = glm::length(toCamera);
    if (away > reach * 1.0001f) {
      Vec3 v = toCamera / away;
      float spread = std::asin(reach / away);
      auto angle = [](Vec3 a, Vec3 b) {
        return std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
      };
      float nv = std::cos(std::max(0.0f, angle(fc.n, v) - spread));
      float lv = std::cos(std::min(math::kPi, angle(fc.l, v) + spread));
      float top = glm::dot(fc.n, fc.l) + nv, under = 2 + 2 * lv;
      if (top <= 0 || (under > 1e-4f && top + 1e-4f < fc.least * std::sqrt(under))) continue;
    }
    for (int k = 0; k <= kEdgeSamples; ++k) {
      float t = 2.0f * static_cast<float>(k) / kEdgeSamples - 1;
      for (Vec3 p : {fc.centre + fc.eu * t - fc.ew, fc.centre + fc.eu * t + fc.ew,
                     fc.centre - fc.eu + fc.ew * t, fc.centre + fc.eu + fc.ew * t}) {
        Vec3 h = math::normalizedOrZero(fc.l + math::normalizedOrZero(camPos - p));
        if (glm::dot(fc.n, h) >= fc.least) return true;
      }
    }
  }
  return false;
}

// Whether the model keeps every axis at least a thousandth of the longest: a sphere then stays an
// ellipsoid whose inverse is well within rounding.
bool solidScale(Vec3 axes, float longest) {
  return std::min({axes.x, axes.y, axes.z}) >= 1e-3f * longest && longest > 0;
}

}  // namespace

using gl::DrawItem;
using gl::Program;

void GlRenderer::State::buildItems(Engine& engine, const Mat4& viewProj, Vec3 cameraPos) {
  gridsUsed = 0;
  glintingGroups = 0;
  opaque.clear();
  water.clear();
  blended.clear();
  float alpha = engine.time().physicsAlpha();
  const RenderSettings& rs = engine.renderSettings();
  // For bounding-sphere culling.
  const std::array<Vec4, 6> planes = gl::frustumOf(viewProj, Vec2(0)).planes;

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
    if (mat->shader != "water" && r->mesh->shape == Mesh::Shape::Plane) mesh = meshes.flatPlane();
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
    v.flatFaces = r->mesh->shape == Mesh::Shape::Box || r->mesh->shape == Mesh::Shape::Plane;
    // Only the sun's highlight is tested: point lights keep theirs per pixel.
    if (v.specular && v.flatFaces && !v.twoSided && frameLights.points == 0 &&
        !highlightShows(model, r->mesh->shape, cameraPos, frameLights, gl::shininessOf(*mat),
                        gl::highlightOf(*mat))) {
      v.specular = false;
    }
    // Distance interpolated across a face strays from the true one by at most about the face's
    // size squared over twice its distance; per vertex, then, where that is under half a level
    // of fog.
    if (v.fog && v.surface != gl::MeshVariant::Surface::Water && nearest > 0) {
      float fogScale = 1.0f / std::max(rs.fogEnd - rs.fogStart, 1e-3f);
      float across = 2 * bound;
      v.vertexFog = across * across * fogScale * 255 <= nearest;
    }
    // A lit, untextured, opaque sphere or cylinder is drawn as a quad whose pixels meet the true
    // shape, unless it comes within its size of the near or the far plane: there the quad would
    // be cut.
    bool sphere = r->mesh->shape == Mesh::Shape::Sphere;
    if ((sphere || r->mesh->shape == Mesh::Shape::Cylinder) &&
        v.surface == gl::MeshVariant::Surface::Lit && !v.textured && !v.twoSided &&
        mat->color.a >= 0.999f && solidScale(axes, scale) &&
        glm::dot(Vec3(planes[4]), centre) + planes[4].w > 3 * bound &&
        glm::dot(Vec3(planes[5]), centre) + planes[5].w > 3 * bound) {
      (sphere ? v.sphere : v.cylinder) = true;
      v.vertexFog = false;  // its program fogs each pixel: near and far ones share a program
      v.orthographic = frameLights.ortho > 0;
      mesh = meshes.facingQuad();
    }
    bool water = v.surface == gl::MeshVariant::Surface::Water;
    DrawItem item{mesh,    mat,     tex, &meshProgram(v), nullptr, water, model,
                  Vec3(0), Vec3(0), -1,  distance};
    if (water) {
      v.overNothing = true;
      item.overNothing = &meshProgram(v);
    }
    localBounds(*r->mesh, item.lo, item.hi);
    item.batchable = r->mesh->shape == Mesh::Shape::Box && v.litPerVertex() && !v.textured;
    item.solidBox = r->mesh->shape == Mesh::Shape::Box && mesh->cull;
    item.variant = v;
    if (water) {
      if (mesh->gridCells > 0) {
        if (gridsUsed == cellBounds.size()) {
          cellBounds.emplace_back(), groupCoarse.emplace_back(), groupKind.emplace_back();
        }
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
  batchBoxes();
}

namespace {

gl::MeshVariant instancedOf(gl::MeshVariant v) {
  v.instanced = true;
  return v;
}

// Into a fresh store each frame: the driver need not wait for last frame's draw to finish with
// it. The batch's vertex array is bound, and is unbound after.
void stream(gl::BoxBatch& batch, const void* data, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, batch.mesh.vbo);
  batch.capacity = std::max(batch.capacity, bytes);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.capacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
  glBindVertexArray(0);
}

}  // namespace

void GlRenderer::State::batchBoxes() {
  opaqueDrawn.clear();
  batchVertices.clear();
  roundInstances.clear();
  if (unitBox.vertices.empty()) unitBox = gl::makeBox();
  // Boxes drawn alike share a key: their program's and their highlight's. Sorted by key and then
  // by place (near first), each batch is one run; it takes the place of its nearest box, so the
  // order stays near first. Spheres and cylinders of one program are batched too, each drawn as an
  // instance with its own material: a draw costs the driver more than their four corners. Opaque
  // and meeting the depth test where they meet the view ray, they show the same in any order.
  auto round = [](const DrawItem& it) { return it.variant.sphere || it.variant.cylinder; };
  batchOrder.clear();
  for (size_t i = 0; i < opaque.size(); ++i) {
    DrawItem& it = opaque[i];
    if (round(it)) {
      it.batchable = s_instancing && gl::roundLightingFlat(it.variant) &&
                     meshProgram(instancedOf(it.variant)).id != 0;
      if (it.batchable) batchOrder.push_back({uint64_t{it.variant.key()} << 32, i});
      continue;
    }
    if (!it.batchable) continue;
    uint32_t smoothness;
    std::memcpy(&smoothness, &it.material->smoothness, sizeof smoothness);
    batchOrder.push_back({uint64_t{it.variant.key()} << 32 | smoothness, i});
  }
  std::sort(batchOrder.begin(), batchOrder.end());
  batchRuns.clear();
  runOfNearest.assign(opaque.size(), -1);
  for (size_t k = 0; k < batchOrder.size(); ++k) {
    if (k == 0 || batchOrder[k].first != batchOrder[k - 1].first) {
      runOfNearest[batchOrder[k].second] = static_cast<int>(batchRuns.size());
      batchRuns.push_back({k, k, 0});
    }
    batchRuns.back().end = k + 1;
  }
  for (size_t i = 0; i < opaque.size(); ++i) {
    if (opaque[i].batchable && runOfNearest[i] < 0) continue;  // drawn with its nearest
    if (runOfNearest[i] >= 0)
      batchRuns[static_cast<size_t>(runOfNearest[i])].slot = opaqueDrawn.size();
    opaqueDrawn.push_back(opaque[i]);
  }
  // Sized before any batch is pointed to.
  while (batches.size() < batchRuns.size()) batches.emplace_back();
  if (roundBatches.size() < batchRuns.size()) roundBatches.resize(batchRuns.size());
  const size_t perBox = unitBox.indices.size(), corners = unitBox.vertices.size();
  // One index list serves every batch, each box's corners after the last's; it is uploaded only
  // when a batch holds more boxes than it did.
  size_t most = 0;
  for (const BatchRun& r : batchRuns) {
    if (!round(opaque[batchOrder[r.begin].second])) most = std::max(most, r.end - r.begin);
  }
  for (size_t b = batchIndices.size() / perBox; b < most; ++b) {
    for (uint32_t k : unitBox.indices)
      batchIndices.push_back(static_cast<uint32_t>(b * corners) + k);
  }
  size_t rounds = 0;
  for (size_t i = 0; i < batchRuns.size(); ++i) {
    const BatchRun& run = batchRuns[i];
    size_t boxes = run.end - run.begin;
    if (boxes < 2) continue;  // a box alone is drawn as it is
    if (round(opaque[batchOrder[run.begin].second])) {
      batchRound(run, rounds++);
      continue;
    }
    gl::BoxBatch& batch = batches[i];
    // The same boxes where they were, in the same colours, keep the vertices the buffer holds:
    // scenery that stands still is built and uploaded once.
    boxStates.clear();
    for (size_t k = run.begin; k < run.end; ++k) {
      const DrawItem& box = opaque[batchOrder[k].second];
      boxStates.push_back({box.model, box.material->color});
    }
    const bool kept = batch.mesh.vao && batch.boxes.size() == boxStates.size() &&
                      std::memcmp(batch.boxes.data(), boxStates.data(),
                                  boxStates.size() * sizeof(gl::BoxBatch::Box)) == 0;
    size_t first = batchVertices.size();
    for (size_t k = kept ? run.end : run.begin; k < run.end; ++k) {
      const DrawItem* box = &opaque[batchOrder[k].second];
      glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(box->model)));
      for (const gl::MeshVertex& v : unitBox.vertices) {
        batchVertices.push_back({Vec3(box->model * Vec4(v.position, 1)),
                                 glm::normalize(normalMat * v.normal), v.uv, box->material->color});
      }
    }
    if (!batch.mesh.vao) {
      if (!batchIndexBuffer) glGenBuffers(1, &batchIndexBuffer);
      glGenVertexArrays(1, &batch.mesh.vao);
      glGenBuffers(1, &batch.mesh.vbo);
      glBindVertexArray(batch.mesh.vao);
      glBindBuffer(GL_ARRAY_BUFFER, batch.mesh.vbo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIndexBuffer);
      const GLsizei stride = sizeof(gl::BatchVertex);
      auto attribute = [&](GLuint at, GLint size, size_t offset) {
        glEnableVertexAttribArray(at);
        glVertexAttribPointer(at, size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset));
      };
      attribute(0, 3, offsetof(gl::BatchVertex, position));
      attribute(1, 3, offsetof(gl::BatchVertex, normal));
      attribute(2, 2, offsetof(gl::BatchVertex, uv));
      attribute(3, 4, offsetof(gl::BatchVertex, color));
    }
    glBindVertexArray(batch.mesh.vao);
    if (batchIndexBoxes < most) {
      // Bound through this batch's vertex array, as a browser's GL wants index lists bound.
      batchIndexBoxes = most;
      glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(most * perBox * sizeof(uint32_t)), batchIndices.data(),
                   GL_STATIC_DRAW);
    }
    if (kept) {
      glBindVertexArray(0);
    } else {
      batch.boxes.swap(boxStates);
      stream(batch, batchVertices.data() + first,
             (batchVertices.size() - first) * sizeof(gl::BatchVertex));
    }
    batch.mesh.indexCount = static_cast<int>(boxes * perBox);
    gl::MeshVariant v = opaque[batchOrder[run.begin].second].variant;
    v.batched = true;
    DrawItem& slot = opaqueDrawn[run.slot];
    slot.mesh = &batch.mesh;
    // slot.material stays the nearest box's: the highlight is the batch's, the colours are the
    // vertices'.
    slot.program = &meshProgram(v);
    slot.model = Mat4(1);
  }
}

void GlRenderer::State::batchRound(const BatchRun& run, size_t index) {
  gl::BoxBatch& batch = roundBatches[index];
  const gl::GpuMesh* quad = meshes.facingQuad();
  const size_t first = roundInstances.size();
  for (size_t k = run.begin; k < run.end; ++k) {
    const DrawItem& it = opaque[batchOrder[k].second];
    roundInstances.push_back({it.model, glm::transpose(glm::inverse(glm::mat3(it.model))),
                              it.material->color, gl::shininessOf(*it.material),
                              gl::highlightOf(*it.material)});
  }
  if (!batch.mesh.vao) {
    glGenVertexArrays(1, &batch.mesh.vao);
    glGenBuffers(1, &batch.mesh.vbo);
    glBindVertexArray(batch.mesh.vao);
    // The quad's corners and indices are the shared quad's; its index list is not the batch's
    // to free.
    glBindBuffer(GL_ARRAY_BUFFER, quad->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad->ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(gl::MeshVertex),
                          reinterpret_cast<void*>(offsetof(gl::MeshVertex, position)));
    glBindBuffer(GL_ARRAY_BUFFER, batch.mesh.vbo);
    auto attribute = [](GLuint at, GLint size, size_t offset) {
      glEnableVertexAttribArray(at);
      glVertexAttribPointer(at, size, GL_FLOAT, GL_FALSE, sizeof(gl::RoundInstance),
                            reinterpret_cast<void*>(offset));
      glVertexAttribDivisor(at, 1);
    };
    for (GLuint c = 0; c < 4; ++c)
      attribute(3 + c, 4, offsetof(gl::RoundInstance, model) + c * sizeof(Vec4));
    for (GLuint c = 0; c < 3; ++c)
      attribute(7 + c, 3, offsetof(gl::RoundInstance, normalMat) + c * sizeof(Vec3));
    attribute(10, 4, offsetof(gl::RoundInstance, color));
    attribute(11, 2, offsetof(gl::RoundInstance, shininess));
  }
  glBindVertexArray(batch.mesh.vao);
  stream(batch, roundInstances.data() + first,
         (roundInstances.size() - first) * sizeof(gl::RoundInstance));
  batch.mesh.indexCount = quad->indexCount;
  batch.mesh.cull = quad->cull;
  DrawItem& slot = opaqueDrawn[run.slot];
  slot.mesh = &batch.mesh;
  slot.program = &meshProgram(instancedOf(slot.variant));
  slot.instances = static_cast<int>(run.end - run.begin);
}

// Screen bounds (x0, y0, x1, y1 in pixels) of each group of two by two cells of a grid, from its
// corners at the lowest and the highest the waves take them, which groups lie where the vertex
// program has merged their cells, and of which kind each is. A group wholly in front of the near
// plane is cut away (its bounds are empty); of one reaching behind the camera only what lies
// beyond the near plane counts.
void GlRenderer::State::gridBounds(DrawItem& it, const Mat4& viewProj, Vec3 cameraPos) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr std::array<float, 4> kNone{kInf, kInf, -kInf, -kInf};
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
  // Glints show only where the view ray mirrored in flat water comes near a light. The rays from
  // the camera that stay far enough from a light make a cone about it, convex while it is no
  // wider than a half-space; a group inside it at its corners at both heights is inside it all
  // over.
  std::array<Vec3, gl::kMaxLights> mirrored;
  // flat: the cosine with no ripples, and flatWide the same where it makes no convex cone
  std::array<float, gl::kMaxLights> reach, flat, flatWide;
  const Vec3 waves(0, gl::kWaterWaveReach, 0);
  auto calmBelow = [](float reach, float ripples) {
    float limit = gl::waterCalmCosine(reach, ripples);
    return limit < 1 ? std::min(limit, 0.0f) : limit;  // no wider than a half-space
  };
  const float budget = 0.25f / 255.0f / static_cast<float>(std::max(frameLights.dirs, 1));
  // A pixel wider all round than the screen: rounding must never cut off what its edge shows.
  const gl::Frustum frustum =
      gl::frustumOf(viewProj, Vec2(2.0f / static_cast<float>(std::max(width, 1)),
                                   2.0f / static_cast<float>(std::max(height, 1))));
  for (int l = 0; l < frameLights.dirs; ++l) {
    Vec3 d = math::normalizedOrZero(frameLights.dirDir[l]);
    mirrored[l] = Vec3(-d.x, d.y, -d.z);
    const Vec3& c = frameLights.dirColor[l];
    reach[l] = gl::waterGlintReach(std::max({c.x, c.y, c.z}), budget);
    flat[l] = calmBelow(reach[l], 0);
    flatWide[l] = gl::waterCalmCosine(reach[l], 0);
  }
  // Every group is the same parallelogram: a point in it lies nearer to the camera than its
  // nearest corner by at most half its longer diagonal.
  auto corner = [&](int i, int j) {
    return Vec3(it.model * Vec4(gl::planePoint(gl::planeUv(i, j, n)), 1));
  };
  const float inside = 0.5f * std::max(glm::length(corner(2, 2) - corner(0, 0)),
                                       glm::length(corner(2, 0) - corner(0, 2)));
  cornerBounds.resize(static_cast<size_t>((n + 1) * (n + 1)));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      Vec3 local = gl::planePoint(gl::planeUv(i, j, n));
      Vec4 c = toClip * Vec4(local, 1);
      Corner& k = cornerBounds[static_cast<size_t>(i * (n + 1) + j)];
      k = Corner{kNone, false, true, true, 0, {}, 0, 0};
      Vec3 world(it.model * Vec4(local, 1));
      Vec3 toCamera = cameraPos - world;
      for (int l = 0; l < frameLights.dirs; ++l) {
        k.mirrored[l] = std::max(glm::dot(math::normalizedOrZero(toCamera + waves), mirrored[l]),
                                 glm::dot(math::normalizedOrZero(toCamera - waves), mirrored[l]));
      }
      k.across = glm::length(Vec2(toCamera.x, toCamera.z));
      k.below = std::abs(toCamera.y) + gl::kWaterWaveReach;
      k.coarse = gl::waterFootprint(toCamera, frameLights.pixelSize) * it.morph.z + it.morph.w;
      for (const Vec4& p : {c - up, c + up}) {
        k.nearCut = k.nearCut && p.z < -p.w;
        k.onScreen = k.onScreen && std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}) <= p.w;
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
  // A pixel's share of the fine ripples is interpolated between the corners of its triangle,
  // each the vertex program's at that corner: where no corner of a group slides, its cells, and
  // then pieces of a cell, may each prove calm though the group as a whole does not.
  auto mostRipples = [&](int i, int j) {
    const Corner& c = cornerBounds[static_cast<size_t>(i * (n + 1) + j)];
    // The least footprint at any height the waves take the corner to.
    float lowest = std::max(c.below - 2 * gl::kWaterWaveReach, 0.0f);
    float grazingInv2 =
        std::min(1 + c.across * c.across / std::max(c.below * c.below, 1e-12f), 1e6f);
    float footprint = (std::sqrt(c.across * c.across + lowest * lowest) * frameLights.pixelSize.x +
                       frameLights.pixelSize.y) *
                      std::sqrt(1 + grazingInv2);
    return gl::waterRipples(footprint * 0.999f);
  };
  auto calmPieces = [&](int gi, int gj, int l) {
    for (int cell = 0; cell < 4; ++cell) {
      int i = 2 * gi + (cell >> 1), j = 2 * gj + (cell & 1);
      float r00 = mostRipples(i, j), r10 = mostRipples(i + 1, j), r01 = mostRipples(i, j + 1),
            r11 = mostRipples(i + 1, j + 1);
      Vec3 at = corner(i, j), du = corner(i + 1, j) - at, dv = corner(i, j + 1) - at;
      // The cell's two triangles meet on its diagonal from (i, j) to (i + 1, j + 1); a piece
      // halved from the cell lies in one or is cut in two along it, so its corners hold the most.
      auto ripplesAt = [&](float u, float v) {
        return u >= v ? r00 + u * (r10 - r00) + v * (r11 - r10)
                      : r00 + v * (r01 - r00) + u * (r11 - r01);
      };
      auto calm = [&](auto& self, float u, float v, float size, int halvings) -> bool {
        float most = std::max({ripplesAt(u, v), ripplesAt(u + size, v), ripplesAt(u, v + size),
                               ripplesAt(u + size, v + size)});
        if (gl::largestCosine(cameraPos, at + du * u + dv * v - waves,
                              {du * size, dv * size, 2.0f * waves}, mirrored[l],
                              frustum) <= gl::waterCalmCosine(reach[l], most))
          return true;
        if (halvings == 0) return false;
        float half = size / 2;
        return self(self, u, v, half, halvings - 1) &&
               self(self, u + half, v, half, halvings - 1) &&
               self(self, u, v + half, half, halvings - 1) &&
               self(self, u + half, v + half, half, halvings - 1);
      };
      if (!calm(calm, 0, 0, 1, 2)) return false;
    }
    return true;
  };
  std::vector<std::array<float, 4>>& out = cellBounds[static_cast<size_t>(it.grid)];
  std::vector<uint8_t>& coarse = groupCoarse[static_cast<size_t>(it.grid)];
  std::vector<uint8_t>& kind = groupKind[static_cast<size_t>(it.grid)];
  out.resize(static_cast<size_t>(groups * groups));
  coarse.resize(out.size());
  kind.resize(out.size());
  for (int gi = 0; gi < groups; ++gi) {
    for (int gj = 0; gj < groups; ++gj) {
      std::array<float, 4> b = kNone;
      bool behind = false, nearCut = true, merged = true, onScreen = true, fine = true;
      std::array<float, gl::kMaxLights> nearest;
      nearest.fill(-1);
      float across = kInf, below = 0;
      for (int i = 2 * gi; i <= 2 * gi + 2; ++i) {
        for (int j = 2 * gj; j <= 2 * gj + 2; ++j) {
          const Corner& c = cornerBounds[static_cast<size_t>(i * (n + 1) + j)];
          b = grow(b, c.bounds);
          behind = behind || c.behind;
          nearCut = nearCut && c.nearCut;
          merged = merged && c.coarse >= 1.02f;
          onScreen = onScreen && c.onScreen;
          fine = fine && c.coarse <= -0.02f;
          for (int l = 0; l < frameLights.dirs; ++l)
            nearest[l] = std::max(nearest[l], c.mirrored[l]);
          across = std::min(across, c.across);
          below = std::max(below, c.below);
        }
      }
      // The ripples are strongest where the footprint is smallest: no smaller than at the
      // group's nearest point along the water seen from as high as the group lies below the
      // camera.
      float d = std::max(across - inside, 0.0f);
      float grazingInv2 = std::min(d * d / std::max(below * below, 1e-12f), 1e6f);
      float footprint =
          (d * frameLights.pixelSize.x + frameLights.pixelSize.y) * std::sqrt(1 + grazingInv2);
      float ripples = gl::waterRipples(footprint);
      // Cut away by the near plane, or wholly in front of the camera and beside the screen, it
      // is never drawn.
      bool unseen = nearCut || (!behind && (b[0] > static_cast<float>(width) || b[2] < 0 ||
                                            b[1] > static_cast<float>(height) || b[3] < 0));
      bool still = true;
      for (int l = 0; l < frameLights.dirs && still && !unseen; ++l) {
        float limit = ripples > 0 ? calmBelow(reach[l], ripples) : flat[l];
        if (nearest[l] <= limit) continue;
        // The calm rays make no convex cone: every ray to the group is then measured, of a group
        // reaching off screen only those to its part on screen.
        float wide = ripples > 0 ? gl::waterCalmCosine(reach[l], ripples) : flatWide[l];
        Vec3 at = corner(2 * gi, 2 * gj);
        std::array<Vec3, 3> edges{corner(2 * gi + 2, 2 * gj) - at, corner(2 * gi, 2 * gj + 2) - at,
                                  2.0f * waves};
        if (onScreen) {
          still = nearest[l] <= wide &&
                  gl::largestCosine(cameraPos, at - waves, edges, mirrored[l]) <= wide;
        } else {
          still = gl::largestCosine(cameraPos, at - waves, edges, mirrored[l], frustum) <= wide;
        }
        if (!still && fine) still = calmPieces(gi, gj, l);
      }
      size_t g = static_cast<size_t>(gi * groups + gj);
      if (behind && !nearCut) {
        // Its surface lies in the prism over its four corners as high and as low as the waves
        // go; of that only what lies beyond the near plane is drawn, a convex body whose corners
        // are the prism's beyond it and where its edges cross the plane.
        std::array<Vec4, 8> prism;
        for (int k = 0; k < 4; ++k) {
          int i = 2 * gi + (k & 1) * 2, j = 2 * gj + (k >> 1) * 2;
          Vec4 c = toClip * Vec4(gl::planePoint(gl::planeUv(i, j, n)), 1);
          prism[static_cast<size_t>(k)] = c - up;
          prism[static_cast<size_t>(k + 4)] = c + up;
        }
        b = kNone;
        auto add = [&](const Vec4& p) {
          if (p.w <= 1e-6f) return;
          float x = (p.x / p.w * 0.5f + 0.5f) * static_cast<float>(width);
          float y = (p.y / p.w * 0.5f + 0.5f) * static_cast<float>(height);
          b = grow(b, {x, y, x, y});
        };
        // The prism's edges: around its foot, around its top, and up.
        constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                       {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const Vec4& p : prism) {
          if (p.z + p.w >= 0) add(p);
        }
        for (const auto& e : kEdges) {
          const Vec4& p = prism[static_cast<size_t>(e[0])];
          const Vec4& q = prism[static_cast<size_t>(e[1])];
          float dp = p.z + p.w, dq = q.z + q.w;
          if ((dp >= 0) != (dq >= 0)) add(p + (q - p) * (dp / (dp - dq)));
        }
      }
      out[g] = nearCut ? kNone : b;
      coarse[g] = merged ? 1 : 0;
      // The ripples fade out at a footprint of a tenth: a margin for rounding in the program.
      bool faded = gl::waterRipples(footprint * 0.999f) <= 0;
      kind[g] = static_cast<uint8_t>((still ? 1 : 0) | (faded ? 2 : 0));
      if (!still) ++glintingGroups;
    }
  }
}

// The index runs (into runCounts and runOffsets) of the grid's groups that can reach into `clip`
// and are of the kind asked (any when not asked), each fine or coarse as it lies; false when none
// can.
bool GlRenderer::State::gridRuns(const DrawItem& it, const std::array<int, 4>& clip,
                                 std::optional<uint8_t> kind) {
  runCounts.clear();
  runOffsets.clear();
  const int groups = it.mesh->gridCells / 2;
  const std::vector<std::array<float, 4>>& bounds = cellBounds[static_cast<size_t>(it.grid)];
  const std::vector<uint8_t>& coarse = groupCoarse[static_cast<size_t>(it.grid)];
  const std::vector<uint8_t>& kinds = groupKind[static_cast<size_t>(it.grid)];
  // A pixel's edge more on each side: the rasteriser samples pixel centres, never beyond.
  float x0 = static_cast<float>(clip[0]) - 1, y0 = static_cast<float>(clip[1]) - 1;
  float x1 = static_cast<float>(clip[2]) + 1, y1 = static_cast<float>(clip[3]) + 1;
  for (int g = 0; g < groups * groups; ++g) {
    const std::array<float, 4>& b = bounds[static_cast<size_t>(g)];
    if (b[0] > x1 || b[2] < x0 || b[1] > y1 || b[3] < y0) continue;
    if (kind && kinds[static_cast<size_t>(g)] != *kind) continue;
    bool c = coarse[static_cast<size_t>(g)] != 0;
    int first = c ? it.mesh->coarseFirst + g * gl::kGroupCoarseIndices : g * gl::kGroupFineIndices;
    GLsizei count = c ? gl::kGroupCoarseIndices : gl::kGroupFineIndices;
    const void* offset =
        reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t));
    // A run that goes on where the last one stopped joins it. The offsets are byte counts, not
    // pointers: added to as numbers, the first run's null start is no pointer arithmetic.
    if (!runCounts.empty() && reinterpret_cast<uintptr_t>(runOffsets.back()) +
                                      static_cast<uintptr_t>(runCounts.back()) * sizeof(uint32_t) ==
                                  reinterpret_cast<uintptr_t>(offset)) {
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
                                  std::span<const std::array<int, 4>> clips, bool scissor,
                                  bool byKind) {
  const Program* current = nullptr;
  const gl::GpuMesh* boundMesh = nullptr;
  GLuint boundTex = 0;
  int cull = -1;
  glActiveTexture(GL_TEXTURE0);
  for (const DrawItem& it : items) {
    Program& whole = overNothing && it.overNothing ? *it.overNothing : *it.program;
    if (!whole.id) continue;
    bool someCells = !clips.empty() && it.grid >= 0;
    // Each kind of a grid's groups is drawn by the program for it, built once a frame needs it;
    // should it not build, the whole program draws them.
    bool kinds = byKind && !waterWhole && someCells && it.water;
    for (int kind = 0; kind < (kinds ? 4 : 1); ++kind) {
      Program* chosen = &whole;
      bool set = false;  // the item's own state, once for all its clips
      for (size_t k = 0; k < std::max<size_t>(clips.size(), 1); ++k) {
        if (someCells &&
            !gridRuns(it, clips[k],
                      kinds ? std::optional<uint8_t>(static_cast<uint8_t>(kind)) : std::nullopt))
          continue;
        if (!set) {
          set = true;
          if (kind > 0) {
            gl::MeshVariant v = it.variant;
            v.overNothing = overNothing;
            v.glints = (kind & 1) == 0;
            v.ripples = (kind & 2) == 0;
            chosen = &meshProgram(v);
            if (!chosen->id) chosen = &whole;
          }
          Program& p = *chosen;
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
          glUniform1f(p.shininess, gl::shininessOf(*it.material));
          glUniform1f(p.specular, gl::highlightOf(*it.material));
          if (it.water) glUniform4fv(p.morph, 1, glm::value_ptr(it.morph));
        }
        if (scissor) {
          const std::array<int, 4>& r = clips[k];
          glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
        }
        if (someCells) {
#ifdef __EMSCRIPTEN__
          // WebGL 2 has no multi-draw: one draw per run of cells.
          for (size_t run = 0; run < runCounts.size(); ++run)
            glDrawElements(GL_TRIANGLES, runCounts[run], GL_UNSIGNED_INT, runOffsets[run]);
#else
          glMultiDrawElements(GL_TRIANGLES, runCounts.data(), GL_UNSIGNED_INT, runOffsets.data(),
                              static_cast<GLsizei>(runCounts.size()));
#endif
        } else if (it.instances > 0) {
          glDrawElementsInstanced(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                  it.instances);
        } else {
          glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        }
        ++drawCalls;
      }
    }
  }
  glDisable(GL_CULL_FACE);
}

}  // namespace engine
