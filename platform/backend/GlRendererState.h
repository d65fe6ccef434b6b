#pragma once

// What the OpenGL renderer keeps from frame to frame, shared by its source files: the programs,
// the lights of the frame, the items it draws and the caches they come from.

#include "platform/backend/Gl.h"
#include "platform/backend/GlFrustum.h"
#include "platform/backend/GlMeshes.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/GlShaders.h"
#include "platform/backend/GlText.h"
#include "platform/backend/GlTextures.h"
#include "platform/backend/GlUiPainter.h"
#include "platform/render/Rendering.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;

namespace gl {

// Uniform locations of one program; a name the program lacks reads -1, which GL ignores.
struct Program {
  GLuint id = 0;
  GLint model = -1, normalMat = -1, viewProj = -1, color = -1, tex = -1;
  GLint shininess = -1, specular = -1;
  GLint time = -1, skyTop = -1, skyBottom = -1;
  GLint ambient = -1, dirDir = -1, dirColor = -1;
  GLint pointPos = -1, pointColor = -1, pointInvRange = -1;
  GLint cameraPos = -1, fog = -1, fogColor = -1;
  GLint invViewProj = -1, ortho = -1, top = -1, bottom = -1, flip = -1;
  GLint behindTop = -1, behindBottom = -1;
  GLint pixelSize = -1, morph = -1, viewDir = -1;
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
    bottom = at("uBottom"), flip = at("uFlip");
    behindTop = at("uBehindTop"), behindBottom = at("uBehindBottom");
    pixelSize = at("uPixelSize"), morph = at("uMorph"), viewDir = at("uViewDir");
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
  Vec3 viewDir{0, 0, 1};  // the way the camera looks
  Vec2 pixelSize;         // a pixel's size at distance d is d * x + y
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
  Vec4 morph{0};   // water on a grid mesh: how its far cells merge (the program's uMorph)
  // A box that can be drawn with others of its program and highlight in one draw, and that
  // program's variant; batchable is false for everything else.
  bool batchable = false;
  bool solidBox = false;  // a box drawn with its back faces culled: only faces towards the eye show
  gl::MeshVariant variant = {};
  int instances = 0;  // a batch of spheres or cylinders: how many its one draw holds
};

// Boxes of one program and highlight, put into world space each frame and drawn at once: a draw
// costs the driver more than their few vertices.
struct BoxBatch {
  GpuMesh mesh;
  size_t capacity = 0;  // bytes of vertices the buffer holds
  // Of a batch of boxes, each box's model and colour as its buffer holds them.
  struct Box {
    Mat4 model;
    Color color;
  };
  static_assert(sizeof(Box) == sizeof(Mat4) + sizeof(Color), "compared byte for byte");
  std::vector<Box> boxes;
};

// A box's vertex in a batch: where it is, facing where, and its colour.
struct BatchVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
  Color color;
};

// One sphere or cylinder of a batch: what its program otherwise takes as uniforms.
struct RoundInstance {
  Mat4 model;
  glm::mat3 normalMat;
  Color color;
  float shininess, highlight;
};

struct ParticleVertex {
  Vec3 pos;
  Vec2 corner;
  Color color;
};

inline Vec3 rgb(Color c) { return Vec3(c.r, c.g, c.b); }

// The highlight's exponent and strength of a material.
inline float shininessOf(const Material& m) {
  return math::lerp(4.0f, 96.0f, math::clamp01(m.smoothness));
}
inline float highlightOf(const Material& m) { return m.smoothness * 0.6f; }

}  // namespace gl

struct GlRenderer::State {
  using Program = gl::Program;
  using DrawItem = gl::DrawItem;
  using FrameLights = gl::FrameLights;
  using ParticleVertex = gl::ParticleVertex;

  explicit State(std::filesystem::path dir) : textures(std::move(dir)), ui(textures, text) {}

  gl::TextureCache textures;
  gl::TextCache text;
  gl::MeshCache meshes;
  gl::UiPainter ui;
  // Built on first use: a frame compiles only the variants it draws.
  std::unordered_map<uint32_t, Program> meshPrograms;
  Program sky[4];  // plain gradient, textured; each for perspective and orthographic cameras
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
  std::vector<const ParticleSystem*> systems;  // those with particles to draw
  std::vector<const ParticleSystem*> particleSystems;
  uint64_t collected = 0;  // the structure version renderers, lights and particleSystems are of
  std::vector<DrawItem> opaque, water, blended;
  std::vector<DrawItem> opaqueDrawn;  // the opaque items with their boxes batched
  std::vector<gl::BoxBatch> batches;
  std::vector<gl::BoxBatch::Box> boxStates;  // of the batch being built
  std::vector<gl::BatchVertex> batchVertices;
  std::vector<gl::BoxBatch> roundBatches;  // their buffers hold instances
  std::vector<gl::RoundInstance> roundInstances;
  std::vector<uint32_t> batchIndices;
  GLuint batchIndexBuffer = 0;                          // batchIndices, shared by every batch
  size_t batchIndexBoxes = 0;                           // the boxes it holds indices for
  std::vector<std::pair<uint64_t, size_t>> batchOrder;  // each batchable box's key and place
  struct BatchRun {
    size_t begin, end;  // in batchOrder
    size_t slot;        // in opaqueDrawn
  };
  std::vector<BatchRun> batchRuns;
  std::vector<int> runOfNearest;  // per opaque item: the run it is the nearest box of, or -1
  gl::MeshData unitBox;
  void batchBoxes();
  // A run of two or more spheres or cylinders of one program as one instanced draw in the place
  // of its nearest, through the index-th of roundBatches.
  void batchRound(const BatchRun& run, size_t index);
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
  Program& skyProgram(const Material& sky, const Camera& cam);
  // Over the screen's rows from rows[0] to rows[1] (bottom up): before the scene, or behind what
  // has been drawn.
  void drawSky(const Material& sky, const Camera& cam, const Mat4& view, const Mat4& proj,
               const int rows[2], bool behindScene);
  // The sky of a perspective camera depends only on how far up each view ray points, not on
  // where the camera stands or which way it turns: drawn once into a picture of the screen, it is
  // copied from there while the camera keeps its tilt and lens. False where it cannot be (a
  // textured sky, an orthographic camera, a multisampled target); then nothing was drawn.
  bool skyFromCache(const Material& sky, const Camera& cam, const Mat4& view, const Mat4& proj,
                    const int rows[2]);
  struct SkyCache {
    GLuint framebuffer = 0, texture = 0;
    int width = 0, height = 0;
    int rows[2] = {0, 0};  // the rows it holds, bottom up; none while equal
    glm::mat3 turn{0};     // the camera's turn it was drawn for, its heading taken out
    Mat4 proj{0};
    Color top, bottom;
    int drawn = 0;
  } skyCache;
  bool cacheSky = true;
  int sampleBuffers = -1;  // of the target, read once
  void buildItems(Engine& engine, const Mat4& viewProj, Vec3 cameraPos);
  // `clips`, when given, are screen rectangles (x0, y0, x1, y1 in pixels) the draws are kept to:
  // of a grid mesh only the cells that can reach into each are drawn, once a rectangle, scissored
  // to it when `scissor` is set, and with `byKind` each kind of its groups by its own program. The
  // rectangles must not overlap.
  void drawItems(const std::vector<DrawItem>& items, Engine& engine, Vec3 camPos,
                 const Mat4& viewProj, bool overNothing = false,
                 std::span<const std::array<int, 4>> clips = {}, bool scissor = false,
                 bool byKind = false);
  void gridBounds(DrawItem& it, const Mat4& viewProj, Vec3 cameraPos);
  bool gridRuns(const DrawItem& it, const std::array<int, 4>& clip, std::optional<uint8_t> kind);
  // Per grid, of each group of two by two cells: its screen bounds, whether it is drawn coarse,
  // and its kind: bit 0 set where no glint can show, bit 1 where the ripples have faded out.
  std::vector<std::vector<std::array<float, 4>>> cellBounds;
  std::vector<std::vector<uint8_t>> groupCoarse, groupKind;
  size_t gridsUsed = 0;
  struct Corner {
    std::array<float, 4> bounds;  // of its points in front of the camera
    bool behind;                  // a point lies behind the camera
    bool nearCut;                 // both points lie before the near plane
    bool onScreen;                // both points lie inside the view volume
    // How far the vertex program slides it towards the coarse grid: none at 0, wholly from 1 (a
    // margin for rounding either side).
    float coarse;
    // Per light, the largest cosine between it and the view ray mirrored in flat water at the
    // corner's two heights; and the corner's distance from the camera along the water and below
    // it.
    std::array<float, gl::kMaxLights> mirrored;
    float across, below;
  };
  std::vector<Corner> cornerBounds;
  std::vector<GLsizei> runCounts;
  std::vector<const void*> runOffsets;
  bool hasStencil();
  int stencilBits = -1;
  void drawParticles(const Camera& cam, const Mat4& viewProj, Engine& engine);
  void underWater(const Mat4& viewProj, Vec3 camPos);
  bool mostlyOpen(const Mat4& viewProj, const int rows[2]) const;
  std::vector<std::array<int, 4>> submerged;
  // Rows a band of the under-water outlines holds (a row of the rasteriser's 4 by 4 blocks), and
  // the pixels of water one more draw of it is worth: a draw and its scissor cost the software
  // rasteriser about 75k instructions, and 512 measured best on the course frame.
  static constexpr int kUnderWaterBand = 4, kUnderWaterDrawPixels = 512;
  bool underWaterEverywhere = false;
  bool waterWhole = false;  // every water group drawn by the whole program
  int glintingGroups = 0;   // of the frame's water groups, those that may show glints
  std::vector<std::vector<std::array<int, 2>>> bandSpans;  // per band: x0, x1 of each outline
  std::vector<std::array<int, 2>> covered;
  // An opaque item reaching below the water's top, or one that may hide such.
  struct Reaching {
    const DrawItem* item;
    std::array<Vec3, 8> corners;  // of its bounds in the world
    std::array<Vec4, 6> planes;   // a box's faces, outward, pulled in by a margin
    Vec3 lo, hi;                  // its bounds' bounds in the world
    std::array<float, 4> screen;  // a hiding box's screen bounds (x0, y0, x1, y1 in pixels)
  };
  std::vector<Reaching> reaching, hiding;  // the boxes that hide what lies inside or behind them
  std::vector<gl::ConvexPolygon> pieces;
  bool skyRows(const Mat4& viewProj, int rows[2]) const;
  GLsync lastFrame = nullptr;
};

}  // namespace engine
