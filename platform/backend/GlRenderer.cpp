#include "platform/backend/GlRenderer.h"

#include "platform/backend/GlMeshes.h"
#include "platform/backend/GlShaders.h"
#include "platform/backend/GlText.h"
#include "platform/backend/GlTextures.h"
#include "platform/backend/GlUiPainter.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

using gl::kMaxLights;

// Uniform locations of one program; a name the program lacks reads -1, which GL ignores.
struct Program {
  GLuint id = 0;
  GLint model = -1, normalMat = -1, viewProj = -1, color = -1, tex = -1;
  GLint shininess = -1, specular = -1;
  GLint time = -1, skyTop = -1, skyBottom = -1;
  GLint ambient = -1, dirDir = -1, dirColor = -1;
  GLint pointPos = -1, pointColor = -1, pointInvRange = -1;
  GLint cameraPos = -1, fog = -1, fogColor = -1;
  GLint invViewProj = -1, ortho = -1, top = -1, bottom = -1;
  GLint behindTop = -1, behindBottom = -1;
  GLint pixelSize = -1;
  uint64_t frame = 0;  // the frame whose shared uniforms it holds
  bool tried = false;  // a program that fails is logged once and skipped

  void load(const gl::ShaderSource& src) {
    id = gl::buildProgram(src);
    if (!id) return;
    auto at = [&](const char* n) { return glGetUniformLocation(id, n); };
    model = at("uModel"), normalMat = at("uNormalMat"), viewProj = at("uViewProj");
    color = at("uColor"), tex = at("uTex");
    shininess = at("uShininess"), specular = at("uSpecular");
    time = at("uTime"), skyTop = at("uSkyTop"), skyBottom = at("uSkyBottom");
    ambient = at("uAmbient"), dirDir = at("uDirDir"), dirColor = at("uDirColor");
    pointPos = at("uPointPos"), pointColor = at("uPointColor");
    pointInvRange = at("uPointInvRange");
    cameraPos = at("uCameraPos"), fog = at("uFog"), fogColor = at("uFogColor");
    invViewProj = at("uInvViewProj"), ortho = at("uOrtho"), top = at("uTop");
    bottom = at("uBottom");
    behindTop = at("uBehindTop"), behindBottom = at("uBehindBottom");
    pixelSize = at("uPixelSize");
    glUseProgram(id);
    glUniform1i(tex, 0);
  }
};

// Lights and fog as every program of one frame sees them.
struct FrameLights {
  int dirs = 0, points = 0;
  Vec3 dirDir[kMaxLights], dirColor[kMaxLights];
  Vec3 pointPos[kMaxLights], pointColor[kMaxLights];
  float pointInvRange[kMaxLights] = {};
  // What water drawn over nothing hides: the sky's gradient, or the clear colour.
  Vec3 behindTop, behindBottom;
  float ortho = 0;
  Vec2 pixelSize;  // a pixel's size at distance d is d * x + y
};

struct DrawItem {
  const gl::GpuMesh* mesh;
  const Material* material;
  GLuint texture;
  Program* program;
  Program* overNothing;  // water: the program drawing it where nothing lies under it
  bool water;
  Mat4 model;
  Vec3 lo, hi;     // the mesh's bounds in its own space
  int grid;        // water on a grid mesh: its cells' screen bounds in State::cellBounds; or -1
  float distance;  // to the camera: near first for opaque items, far first for see-through ones
};

struct ParticleVertex {
  Vec3 pos;
  Vec2 corner;
  Color color;
};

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

Vec3 rgb(Color c) { return Vec3(c.r, c.g, c.b); }

}  // namespace

struct GlRenderer::State {
  explicit State(std::filesystem::path dir) : textures(std::move(dir)), ui(textures, text) {}

  gl::TextureCache textures;
  gl::TextCache text;
  gl::MeshCache meshes;
  gl::UiPainter ui;
  // Built on first use: a frame compiles only the variants it draws.
  std::unordered_map<uint32_t, Program> meshPrograms;
  Program sky[2];  // plain gradient, textured
  Program particle;
  GLuint emptyVao = 0, particleVao = 0, particleVbo = 0;
  size_t particleCapacity = 0;
  Material fallback;  // for renderers without a material
  int drawCalls = 0;
  int width = 0, height = 0;
  uint64_t frame = 0;
  FrameLights frameLights;
  std::set<std::string> unknownShaders;

  // Reused every frame to keep the frame free of allocations once warm.
  std::vector<const MeshRenderer*> renderers;
  std::vector<const Light*> lights;
  std::vector<const ParticleSystem*> systems;
  std::vector<DrawItem> opaque, water, blended;
  std::vector<ParticleVertex> particleVerts;

  void collect(Engine& engine);
  Program& meshProgram(const gl::MeshVariant& v);
  // The source is only written for a program not yet built: writing it is string work every
  // draw would repeat.
  template <class Source>
  Program& loaded(Program& p, Source source) {
    if (!p.tried) {
      p.tried = true;
      p.load(source());
    }
    return p;
  }
  void setFrameUniforms(Program& p, Engine& engine, Vec3 cameraPos, const Mat4& viewProj);
  void drawSky(const Material& sky, const Camera& cam, const Mat4& view, const Mat4& proj);
  void buildItems(Engine& engine, const Mat4& viewProj, Vec3 cameraPos);
  // `clip`, when given, is the screen rectangle (x0, y0, x1, y1 in pixels) the draws are kept to:
  // of a grid mesh only the cells that can reach into it are drawn.
  void drawItems(const std::vector<DrawItem>& items, Engine& engine, Vec3 camPos,
                 const Mat4& viewProj, bool overNothing = false,
                 const std::array<int, 4>* clip = nullptr);
  void gridBounds(const DrawItem& it, const Mat4& viewProj, std::vector<std::array<float, 4>>& out);
  bool gridRuns(const DrawItem& it, const std::array<int, 4>& clip);
  std::vector<std::vector<std::array<float, 4>>> cellBounds;
  size_t gridsUsed = 0;
  struct Corner {
    std::array<float, 4> bounds;  // of its points in front of the camera
    bool behind;                  // a point lies behind the camera
    bool nearCut;                 // both points lie before the near plane
  };
  std::vector<Corner> cornerBounds;
  std::vector<GLsizei> runCounts;
  std::vector<const void*> runOffsets;
  bool hasStencil();
  int stencilBits = -1;
  void drawParticles(const Camera& cam, const Mat4& viewProj, Engine& engine);
  void underWater(const Mat4& viewProj);
  std::vector<std::array<int, 4>> submerged;
  bool skyRows(const Mat4& viewProj, int rows[2]) const;
  GLsync lastFrame = nullptr;
};

GlRenderer::GlRenderer(std::filesystem::path contentDir)
    : m_state(std::make_unique<State>(std::move(contentDir))) {
  State& s = *m_state;
  glGenVertexArrays(1, &s.emptyVao);
  glGenVertexArrays(1, &s.particleVao);
  glGenBuffers(1, &s.particleVbo);
  glBindVertexArray(s.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.particleVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, corner)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
  glBindVertexArray(0);
  s.fallback.color = Color{0.8f, 0.8f, 0.8f, 1};
  s.renderers.reserve(1024);
  s.opaque.reserve(1024);
  s.particleVerts.reserve(6 * 1024);
}

GlRenderer::~GlRenderer() {
  State& s = *m_state;
  for (auto& [key, p] : s.meshPrograms) {
    if (p.id) glDeleteProgram(p.id);
  }
  for (Program* p : {&s.sky[0], &s.sky[1], &s.particle}) {
    if (p->id) glDeleteProgram(p->id);
  }
  glDeleteVertexArrays(1, &s.emptyVao);
  glDeleteVertexArrays(1, &s.particleVao);
  glDeleteBuffers(1, &s.particleVbo);
  if (s.lastFrame) glDeleteSync(s.lastFrame);
}

int GlRenderer::drawCalls() const { return m_state->drawCalls; }

void GlRenderer::State::collect(Engine& engine) {
  renderers.clear();
  lights.clear();
  systems.clear();
  for (const auto& o : engine.objects()) {
    if (o->isDestroyPending() || !o->activeInHierarchy()) continue;
    for (const auto& c : o->components()) {
      if (!c->enabled()) continue;
      if (auto* r = dynamic_cast<const MeshRenderer*>(c.get())) {
        renderers.push_back(r);
      } else if (auto* l = dynamic_cast<const Light*>(c.get())) {
        if (lights.size() < 2 * kMaxLights) lights.push_back(l);
      } else if (auto* p = dynamic_cast<const ParticleSystem*>(c.get())) {
        if (!p->particles().empty()) systems.push_back(p);
      }
    }
  }
  FrameLights& f = frameLights;
  f.dirs = f.points = 0;
  for (const Light* l : lights) {
    Vec3 c = rgb(l->color) * l->intensity;
    if (l->kind == Light::Kind::Directional && f.dirs < kMaxLights) {
      f.dirDir[f.dirs] = -l->transform().forward();
      f.dirColor[f.dirs++] = c;
    } else if (l->kind == Light::Kind::Point && f.points < kMaxLights) {
      f.pointPos[f.points] = l->transform().position();
      f.pointInvRange[f.points] = 1.0f / std::max(l->range, 1e-3f);
      f.pointColor[f.points++] = c;
    }
  }
}

Program& GlRenderer::State::meshProgram(const gl::MeshVariant& v) {
  Program& p = meshPrograms[v.key()];
  return loaded(p, [&] { return gl::meshShader(v); });
}

void GlRenderer::State::setFrameUniforms(Program& p, Engine& engine, Vec3 cameraPos,
                                         const Mat4& viewProj) {
  if (!p.id || p.frame == frame) return;
  p.frame = frame;
  const RenderSettings& rs = engine.renderSettings();
  glUseProgram(p.id);
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(p.cameraPos, 1, glm::value_ptr(cameraPos));
  glUniform3f(p.ambient, rs.ambient.r, rs.ambient.g, rs.ambient.b);
  // Linear fog from start to end as one multiply-add on the distance; none is a zero factor.
  float fogScale = rs.fog ? 1.0f / std::max(rs.fogEnd - rs.fogStart, 1e-3f) : 0.0f;
  glUniform2f(p.fog, fogScale, -rs.fogStart * fogScale);
  glUniform3f(p.fogColor, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
  glUniform1f(p.time, static_cast<float>(std::fmod(engine.time().time(), 3600.0)));
  const FrameLights& f = frameLights;
  if (f.dirs) {
    glUniform3fv(p.dirDir, f.dirs, glm::value_ptr(f.dirDir[0]));
    glUniform3fv(p.dirColor, f.dirs, glm::value_ptr(f.dirColor[0]));
  }
  if (f.points) {
    glUniform3fv(p.pointPos, f.points, glm::value_ptr(f.pointPos[0]));
    glUniform3fv(p.pointColor, f.points, glm::value_ptr(f.pointColor[0]));
    glUniform1fv(p.pointInvRange, f.points, f.pointInvRange);
  }
  // Water reflects the sky, or the fog or clear colour when there is none.
  Vec3 top(0.55f, 0.7f, 0.9f), bottom(0.8f, 0.88f, 0.95f);
  if (rs.skybox) {
    top = rgb(rs.skybox->color);
    bottom = rgb(rs.skybox->colorBottom);
  } else if (rs.fog) {
    top = bottom = rgb(rs.fogColor);
  }
  glUniform3fv(p.skyTop, 1, glm::value_ptr(top));
  glUniform3fv(p.skyBottom, 1, glm::value_ptr(bottom));
  glUniform3fv(p.behindTop, 1, glm::value_ptr(f.behindTop));
  glUniform3fv(p.behindBottom, 1, glm::value_ptr(f.behindBottom));
  glUniform1f(p.ortho, f.ortho);
  glUniform2f(p.pixelSize, f.pixelSize.x, f.pixelSize.y);
}

bool GlRenderer::State::hasStencil() {
  if (stencilBits < 0) {
    GLint type = GL_NONE, bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE) {
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL,
                                            GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits);
    }
    stencilBits = bits;
  }
  return stencilBits > 0;
}

void GlRenderer::State::drawSky(const Material& skyMat, const Camera& cam, const Mat4& view,
                                const Mat4& proj) {
  bool textured = !skyMat.texture.empty();
  Program& p = loaded(sky[textured ? 1 : 0], [&] { return gl::skyboxShader(textured); });
  if (!p.id) return;
  // Rotation only: the sky is infinitely far away.
  Mat4 rotView = Mat4(glm::mat3(view));
  Mat4 inv = glm::inverse(proj * rotView);
  // At the far plane behind everything drawn so far: covered pixels fail the depth test.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glUseProgram(p.id);
  glUniformMatrix4fv(p.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform1f(p.ortho, cam.orthographic ? 1.0f : 0.0f);
  glUniform4f(p.top, skyMat.color.r, skyMat.color.g, skyMat.color.b, 1);
  glUniform4f(p.bottom, skyMat.colorBottom.r, skyMat.colorBottom.g, skyMat.colorBottom.b, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures.get(skyMat.texture).id);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++drawCalls;
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
}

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
      Log::write("render: " + mat->path + ": unknown shader '" + mat->shader + "', drawn lit");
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
        if (gridsUsed == cellBounds.size()) cellBounds.emplace_back();
        item.grid = static_cast<int>(gridsUsed++);
        gridBounds(item, viewProj, cellBounds[static_cast<size_t>(item.grid)]);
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

// Screen bounds (x0, y0, x1, y1 in pixels) of each cell of a grid, from its corners at the lowest
// and the highest the waves take them. A cell wholly in front of the near plane is cut away (its
// bounds are empty); one reaching behind the camera may cover any pixel.
void GlRenderer::State::gridBounds(const DrawItem& it, const Mat4& viewProj,
                                   std::vector<std::array<float, 4>>& out) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr std::array<float, 4> kNone{kInf, kInf, -kInf, -kInf}, kAll{-kInf, -kInf, kInf, kInf};
  auto grow = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::array<float, 4>{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]),
                                std::max(a[3], b[3])};
  };
  const int n = it.mesh->gridCells;
  const Mat4 toClip = viewProj * it.model;
  const Vec4 up =
      viewProj * Vec4(0, gl::kWaterWaveReach, 0, 0);  // the waves move the surface along world Y
  cornerBounds.resize(static_cast<size_t>((n + 1) * (n + 1)));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      Vec4 c = toClip * Vec4(gl::planePoint(gl::planeUv(i, j, n)), 1);
      Corner& k = cornerBounds[static_cast<size_t>(i * (n + 1) + j)];
      k = Corner{kNone, false, true};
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
  out.resize(static_cast<size_t>(n * n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      std::array<float, 4> b = kNone;
      bool behind = false, nearCut = true;
      for (int k : {i * (n + 1) + j, i * (n + 1) + j + 1, (i + 1) * (n + 1) + j,
                    (i + 1) * (n + 1) + j + 1}) {
        const Corner& c = cornerBounds[static_cast<size_t>(k)];
        b = grow(b, c.bounds);
        behind = behind || c.behind;
        nearCut = nearCut && c.nearCut;
      }
      out[static_cast<size_t>(i * n + j)] = nearCut ? kNone : behind ? kAll : b;
    }
  }
}

// The index runs (into runCounts and runOffsets) of the grid's cells that can reach into `clip`;
// false when none can.
bool GlRenderer::State::gridRuns(const DrawItem& it, const std::array<int, 4>& clip) {
  runCounts.clear();
  runOffsets.clear();
  const int n = it.mesh->gridCells;
  const std::vector<std::array<float, 4>>& cells = cellBounds[static_cast<size_t>(it.grid)];
  // A pixel's edge more on each side: the rasteriser samples pixel centres, never beyond.
  float x0 = static_cast<float>(clip[0]) - 1, y0 = static_cast<float>(clip[1]) - 1;
  float x1 = static_cast<float>(clip[2]) + 1, y1 = static_cast<float>(clip[3]) + 1;
  auto add = [&](int first, int end) {
    GLsizei count = (end - first) * 6;
    const void* offset =
        reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 6 * sizeof(uint32_t));
    // A run that goes on where the last one stopped joins it.
    if (!runCounts.empty() &&
        static_cast<const char*>(runOffsets.back()) + runCounts.back() * sizeof(uint32_t) ==
            offset) {
      runCounts.back() += count;
    } else {
      runCounts.push_back(count);
      runOffsets.push_back(offset);
    }
  };
  for (int i = 0; i < n; ++i) {
    int start = -1;
    for (int j = 0; j <= n; ++j) {
      bool meets = false;
      if (j < n) {
        const std::array<float, 4>& b = cells[static_cast<size_t>(i * n + j)];
        meets = b[0] <= x1 && b[2] >= x0 && b[1] <= y1 && b[3] >= y0;
      }
      if (meets && start < 0) start = j;
      if (!meets && start >= 0) {
        add(i * n + start, i * n + j);
        start = -1;
      }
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
    if (someCells) {
      glMultiDrawElements(GL_TRIANGLES, runCounts.data(), GL_UNSIGNED_INT, runOffsets.data(),
                          static_cast<GLsizei>(runCounts.size()));
    } else {
      glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    ++drawCalls;
  }
  glDisable(GL_CULL_FACE);
}

void GlRenderer::State::drawParticles(const Camera& cam, const Mat4& viewProj, Engine& engine) {
  if (systems.empty()) return;
  Program& p = loaded(particle, [] { return gl::particleShader(); });
  if (!p.id) return;
  particleVerts.clear();
  Vec3 right = cam.transform().right(), up = cam.transform().up();
  for (const ParticleSystem* ps : systems) {
    float half = ps->size * 0.5f;
    Vec3 r = right * half, u = up * half;
    for (const ParticleSystem::Particle& pt : ps->particles()) {
      float t = pt.lifetime > 0 ? math::clamp01(pt.age / pt.lifetime) : 1.0f;
      Color c{
          math::lerp(ps->color.r, ps->colorEnd.r, t), math::lerp(ps->color.g, ps->colorEnd.g, t),
          math::lerp(ps->color.b, ps->colorEnd.b, t), math::lerp(ps->color.a, ps->colorEnd.a, t)};
      if (c.a <= 0.003f) continue;
      ParticleVertex a{pt.position - r - u, {-1, -1}, c};
      ParticleVertex b{pt.position + r - u, {1, -1}, c};
      ParticleVertex d{pt.position + r + u, {1, 1}, c};
      ParticleVertex e{pt.position - r + u, {-1, 1}, c};
      particleVerts.insert(particleVerts.end(), {a, b, d, a, d, e});
    }
  }
  if (particleVerts.empty()) return;
  setFrameUniforms(p, engine, cam.transform().position(), viewProj);
  glUseProgram(p.id);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  // A fresh store each frame: the driver need not wait for last frame's draw to finish with it.
  size_t bytes = particleVerts.size() * sizeof(ParticleVertex);
  particleCapacity = std::max(bytes, particleCapacity);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleCapacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), particleVerts.data());
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(particleVerts.size()));
  ++drawCalls;
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// Screen rectangles (x0, y0, x1, y1 in pixels) of everything opaque that reaches below the top of
// the water and so shows through it; overlapping ones are merged.
void GlRenderer::State::underWater(const Mat4& viewProj) {
  submerged.clear();
  float top = -std::numeric_limits<float>::infinity();
  for (const DrawItem& w : water) top = std::max(top, w.model[3].y + 0.5f);  // waves rise 0.2
  auto px = [](float ndc, int size) {
    return std::clamp(static_cast<int>(std::floor((ndc * 0.5f + 0.5f) * size)), 0, size);
  };
  for (const DrawItem& it : opaque) {
    // The item's bounds in the world, cut off at the water's top: only that part shows through.
    Vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (int c = 0; c < 8; ++c) {
      Vec3 corner((c & 1) ? it.hi.x : it.lo.x, (c & 2) ? it.hi.y : it.lo.y,
                  (c & 4) ? it.hi.z : it.lo.z);
      Vec3 w(it.model * Vec4(corner, 1));
      lo = glm::min(lo, w), hi = glm::max(hi, w);
    }
    if (lo.y >= top) continue;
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
    if (x1 < -1 || y1 < -1 || x0 > 1 || y0 > 1) continue;  // off screen
    std::array<int, 4> r{px(x0, width), px(y0, height), px(x1, width) + 1, px(y1, height) + 1};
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

void GlRenderer::draw(Engine& engine) {
  State& s = *m_state;
  s.drawCalls = 0;
  int w = engine.input().screenWidth(), h = engine.input().screenHeight();
  if (w <= 0 || h <= 0) return;
  s.width = w;
  s.height = h;
  ++s.frame;
  glViewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glFrontFace(GL_CW);  // left-handed world: outward faces wind clockwise on screen
  glCullFace(GL_BACK);

  Camera* cam = Camera::main(engine);
  const RenderSettings& rs = engine.renderSettings();
  Color bg = cam ? cam->background : Color{0, 0, 0, 1};
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClearDepth(1.0);
  glClearStencil(0);
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  if (cam) {
    s.collect(engine);
    float aspect = static_cast<float>(w) / static_cast<float>(h);
    Mat4 view = cam->viewMatrix();
    Mat4 proj = cam->projectionMatrix(aspect);
    Mat4 viewProj = proj * view;
    Vec3 camPos = cam->transform().position();

    FrameLights& f = s.frameLights;
    f.ortho = cam->orthographic ? 1.0f : 0.0f;
    f.behindTop = f.behindBottom = rgb(bg);
    f.pixelSize =
        cam->orthographic
            ? Vec2(0, 2 * cam->orthographicSize / static_cast<float>(h))
            : Vec2(2 * std::tan(cam->fieldOfView * 0.5f * math::kDeg2Rad) / static_cast<float>(h),
                   0);
    if (rs.skybox) {
      f.behindTop = rgb(rs.skybox->color);
      f.behindBottom = rgb(rs.skybox->colorBottom);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    s.buildItems(engine, viewProj, camPos);
    const std::array<int, 4> screen{0, 0, w, h};
    // Water hides most of the sky. Where nothing lies under it, it is drawn opaque with the sky's
    // colour folded in, so those pixels are shaded once; over the scene it is blended. The stencil
    // tells the two apart: the scene marks 1, water over nothing 2. A textured sky cannot be
    // folded in and is drawn under the water.
    bool split = !s.water.empty() && (!rs.skybox || rs.skybox->texture.empty()) && s.hasStencil();
    if (split) {
      glEnable(GL_STENCIL_TEST);
      glStencilMask(0xFF);
      glStencilFunc(GL_ALWAYS, 1, 0xFF);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
    s.drawItems(s.opaque, engine, camPos, viewProj);
    if (split) {
      glStencilFunc(GL_EQUAL, 2, 0x01);  // nothing drawn there, or water
      s.drawItems(s.water, engine, camPos, viewProj, true, &screen);
      // Only what reaches below the surface shows through: the rest of the screen is skipped.
      s.underWater(viewProj);
      if (!s.submerged.empty()) {
        glEnable(GL_SCISSOR_TEST);
        glStencilFunc(GL_EQUAL, 1, 0x03);  // the scene only
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (const std::array<int, 4>& r : s.submerged) {
          glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
          s.drawItems(s.water, engine, camPos, viewProj, false, &r);
        }
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
      }
      glDisable(GL_STENCIL_TEST);
    }
    if (rs.skybox) {
      // Opaque water hides the sky: it is drawn only over the rows water leaves open.
      int rows[2] = {0, h};
      if (!split || s.skyRows(viewProj, rows)) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, rows[0], w, rows[1] - rows[0]);
        s.drawSky(*rs.skybox, *cam, view, proj);
        glDisable(GL_SCISSOR_TEST);
      }
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (!split) s.drawItems(s.water, engine, camPos, viewProj, false, &screen);
    s.drawItems(s.blended, engine, camPos, viewProj);
    glDisable(GL_BLEND);
    s.drawParticles(*cam, viewProj, engine);
    glDisable(GL_DEPTH_TEST);
  }

  s.drawCalls += s.ui.draw(engine, w, h);
  s.text.endFrame();
  glBindVertexArray(0);
  glUseProgram(0);
  // At most one frame queued behind this one. A swap that does not wait (offscreen, minimised,
  // no vertical sync) would otherwise let the game run ahead of the rasteriser, and software GL
  // keeps every queued frame's binned data alive: hundreds of megabytes at 1280x720.
  if (s.lastFrame) {
    glClientWaitSync(s.lastFrame, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
    glDeleteSync(s.lastFrame);
  }
  s.lastFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

bool GlRenderer::screenshot(const std::filesystem::path& png) {
  State& s = *m_state;
  if (s.width <= 0 || s.height <= 0) {
    Log::write("render: " + png.string() + ": screenshot: nothing drawn yet");
    return false;
  }
  gl::Picture pic;
  pic.width = s.width;
  pic.height = s.height;
  pic.rgba.resize(static_cast<size_t>(s.width) * s.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, pic.rgba.data());
  // GL reads bottom row first; pictures store the top row first. The frame is opaque.
  size_t row = static_cast<size_t>(s.width) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < s.height / 2; ++y) {
    uint8_t* a = pic.rgba.data() + row * y;
    uint8_t* b = pic.rgba.data() + row * (s.height - 1 - y);
    std::copy(a, a + row, tmp.begin());
    std::copy(b, b + row, a);
    std::copy(tmp.begin(), tmp.end(), b);
  }
  for (size_t i = 3; i < pic.rgba.size(); i += 4) pic.rgba[i] = 255;
  std::string error;
  if (!gl::writePng(png, pic, error)) {
    Log::write("render: " + png.string() + ": screenshot: " + error);
    return false;
  }
  return true;
}

}  // namespace engine
