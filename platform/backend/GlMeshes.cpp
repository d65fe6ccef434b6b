/*
 * Builds vertex and index lists on the CPU, copies them into GL buffers and hands out the copy
 * that suits a draw. The generators return MeshData, upload() turns that into a GpuMesh holding
 * the GL handles, and MeshCache owns the results until its destructor releases them. Built-in
 * shapes are made in the constructor, while asset meshes wait for the first get() that asks for
 * them. The generators need no GL, but upload(), release() and the cache's lifetime need a current
 * context.
 */
#include "platform/backend/GlMeshes.h"

#include "platform/backend/Gl.h"

#include <cmath>
#include <cstddef>
#include <iterator>

namespace engine::gl {
namespace {

// Sides of each level of detail of the round shapes, coarsest first; the finest is the full shape.
constexpr int kSides[] = {8, 16, 32};

// Adds a triangle whose face points along `outward`, swapping two corners when needed so every
// generated face winds the same way.
void addTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
  Vec3 pa = m.vertices[a].position, pb = m.vertices[b].position, pc = m.vertices[c].position;
  Vec3 face = glm::cross(pb - pa, pc - pa);
  // Only the sign matters, so `outward` may be of any length and only roughly perpendicular to the
  // face. A triangle without area gives zero and keeps its order.
  if (glm::dot(face, outward) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// The corners must follow one another around the rim, because both triangles share the diagonal
// from a to c.
void addQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d, Vec3 outward) {
  addTriangle(m, a, b, c, outward);
  addTriangle(m, a, c, d, outward);
}

uint32_t addVertex(MeshData& m, Vec3 p, Vec3 n, Vec2 uv) {
  m.vertices.push_back({p, n, uv});
  return static_cast<uint32_t>(m.vertices.size() - 1);
}

// The plane as one cell of two triangles, over the same square as the grid.
MeshData makeFlatPlane() {
  MeshData m;
  for (int i = 0; i <= 1; ++i) {
    for (int j = 0; j <= 1; ++j)
      addVertex(m, planePoint(planeUv(i, j, 1)), Vec3(0, 1, 0), planeUv(i, j, 1));
  }
  // Vertices 0 and 1 lie on the row z = -5, 2 and 3 on z = 5, so 0, 1, 3, 2 walks the rim where 0,
  // 1, 2, 3 would cross itself.
  addQuad(m, 0, 1, 3, 2, Vec3(0, 1, 0));
  return m;
}

}  // namespace

// Each ring has slices + 1 vertices: the last repeats the first one's position with u = 1, so the
// texture does not run backwards across the seam. With 32 slices and 20 stacks that is 33 * 21 =
// 693 vertices. Both counts are divisors and must be positive.
MeshData makeSphere(int slices, int stacks) {
  MeshData m;
  for (int i = 0; i <= stacks; ++i) {
    float v = static_cast<float>(i) / static_cast<float>(stacks);
    float phi = v * math::kPi;
    for (int j = 0; j <= slices; ++j) {
      float u = static_cast<float>(j) / static_cast<float>(slices);
      float theta = u * 2 * math::kPi;
      Vec3 n(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
      addVertex(m, n * 0.5f, n, Vec2(u, 1 - v));
    }
  }
  auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (slices + 1) + j); };
  for (int i = 0; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      Vec3 mid = glm::normalize(m.vertices[at(i, j)].normal + m.vertices[at(i + 1, j + 1)].normal +
                                m.vertices[at(i + 1, j)].normal);
      // All vertices of the first ring sit on one pole and those of the last on the other, so a
      // cell touching a pole has one triangle with two corners in the same place. These two tests
      // leave it out.
      if (i != 0) addTriangle(m, at(i, j), at(i + 1, j), at(i, j + 1), mid);
      if (i != stacks - 1) addTriangle(m, at(i, j + 1), at(i + 1, j), at(i + 1, j + 1), mid);
    }
  }
  return m;
}

// Faces share no vertices, since each corner needs a different normal and texture coordinate per
// face: 24 vertices in all.
MeshData makeBox() {
  MeshData m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (Vec3 n : normals) {
    // Any axis not parallel to n will do; a parallel one would make the cross product zero. For n
    // = (1, 0, 0), a is Y and b is Z, so corner (1, 1) lands at (0.5, 0.5, 0.5).
    Vec3 a = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 b = glm::cross(n, a);
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (Vec2 c : corners) {
      addVertex(m, (n + a * c.x + b * c.y) * 0.5f, n, Vec2(c.x * 0.5f + 0.5f, c.y * 0.5f + 0.5f));
    }
    addQuad(m, base, base + 1, base + 2, base + 3, n);
  }
  return m;
}

MeshData makeCylinder(int slices) {
  MeshData m;
  for (int j = 0; j <= slices; ++j) {
    float u = static_cast<float>(j) / static_cast<float>(slices);
    float theta = u * 2 * math::kPi;
    Vec3 n(std::sin(theta), 0, std::cos(theta));
    addVertex(m, n * 0.5f + Vec3(0, -1, 0), n, Vec2(u, 0));
    addVertex(m, n * 0.5f + Vec3(0, 1, 0), n, Vec2(u, 1));
  }
  for (int j = 0; j < slices; ++j) {
    // Vertices come in pairs, bottom at 2j and top at 2j + 1, so a + 2 is the next bottom one. The
    // repeated last pair saves wrapping the index.
    uint32_t a = static_cast<uint32_t>(2 * j);
    Vec3 out = glm::normalize(m.vertices[a].normal + m.vertices[a + 2].normal);
    addQuad(m, a, a + 2, a + 3, a + 1, out);
  }
  for (float y : {-1.0f, 1.0f}) {
    Vec3 n(0, y, 0);
    // The caps get their own rim vertices because their normals point along Y. They directly
    // follow the centre, which the index sums below rely on.
    uint32_t centre = addVertex(m, Vec3(0, y, 0), n, Vec2(0.5f, 0.5f));
    for (int j = 0; j <= slices; ++j) {
      float theta = static_cast<float>(j) / static_cast<float>(slices) * 2 * math::kPi;
      Vec3 p(std::sin(theta) * 0.5f, y, std::cos(theta) * 0.5f);
      addVertex(m, p, n, Vec2(p.x + 0.5f, p.z + 0.5f));
    }
    for (int j = 0; j < slices; ++j) {
      addTriangle(m, centre, centre + 1 + j, centre + 2 + j, n);
    }
  }
  return m;
}

MeshData makePlane(int cells) {
  MeshData m;
  for (int i = 0; i <= cells; ++i) {
    for (int j = 0; j <= cells; ++j) {
      Vec2 uv = planeUv(i, j, cells);
      addVertex(m, planePoint(uv), Vec3(0, 1, 0), uv);
    }
  }
  auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (cells + 1) + j); };
  // Each cell's diagonal runs from its lowest corner to its highest, in the fine cells and the
  // coarse ones alike: a fine group whose odd rows and columns slide onto the even ones (as the
  // water's vertex program does far away) then covers exactly its coarse cell.
  auto cell = [&](int i, int j, int size) {
    // The first and third corners given here become the diagonal; a swap in addTriangle does not
    // move it.
    addQuad(m, at(i, j), at(i, j + size), at(i + size, j + size), at(i + size, j), Vec3(0, 1, 0));
  };
  // Fine and coarse cells index the same vertices. For 32 cells a side there are 256 groups,
  // giving 6144 fine indices and then 1536 coarse ones.
  for (int gi = 0; gi + 1 < cells; gi += 2) {
    for (int gj = 0; gj + 1 < cells; gj += 2) {
      for (int k = 0; k < 4; ++k) cell(gi + k / 2, gj + k % 2, 1);
    }
  }
  for (int gi = 0; gi + 1 < cells; gi += 2) {
    for (int gj = 0; gj + 1 < cells; gj += 2) cell(gi, gj, 2);
  }
  return m;
}

MeshData makeTriangles(const Mesh& mesh) {
  MeshData m;
  size_t n = mesh.vertices.size();
  bool hasNormals = mesh.normals.size() == n;
  m.vertices.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Vec3 p = mesh.vertices[i];
    m.vertices.push_back({p, hasNormals ? mesh.normals[i] : Vec3(0), Vec2(p.x, p.z)});
  }
  m.indices.reserve(mesh.indices.size());
  // One or two indices left over at the end form no triangle and are ignored.
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    if (a >= n || b >= n || c >= n) continue;
    m.indices.insert(m.indices.end(), {a, b, c});
    if (!hasNormals) {
      // The cross product is left unnormalised: its length is twice the triangle's area, so larger
      // faces weigh more in the average.
      Vec3 face =
          glm::cross(mesh.vertices[b] - mesh.vertices[a], mesh.vertices[c] - mesh.vertices[a]);
      m.vertices[a].normal += face;
      m.vertices[b].normal += face;
      m.vertices[c].normal += face;
    }
  }
  for (MeshVertex& v : m.vertices) {
    v.normal = math::normalizedOrZero(v.normal);
    // Vertices in no triangle, or whose faces cancel out, would keep a zero normal; they point up
    // instead.
    if (v.normal == Vec3(0)) v.normal = Vec3(0, 1, 0);
  }
  return m;
}

GpuMesh upload(const MeshData& data) {
  GpuMesh g;
  // No GL object is made here, and the zero indexCount tells get() there is nothing to draw.
  if (data.indices.empty()) return g;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ebo);
  // The vertex array must be bound first: it records the index buffer binding and the attribute
  // layout set below.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)), data.indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
  glBindVertexArray(0);
  g.indexCount = static_cast<int>(data.indices.size());
  return g;
}

// Resetting the handles makes a second call on the same GpuMesh do nothing. Copies of it are not
// reset.
void release(GpuMesh& g) {
  if (g.vao) glDeleteVertexArrays(1, &g.vao);
  if (g.vbo) glDeleteBuffers(1, &g.vbo);
  if (g.ebo) glDeleteBuffers(1, &g.ebo);
  g = GpuMesh{};
}

MeshCache::MeshCache() {
  static_assert(std::size(kSides) == kDetails);
  // For 8, 16 and 32 sides the stack counts come out as 6, 10 and 20.
  for (int i = 0; i < kDetails; ++i) {
    // An even number of stacks keeps a ring of vertices on the equator.
    m_spheres[i] = upload(makeSphere(kSides[i], (kSides[i] * 5 / 8 + 1) / 2 * 2));
    m_cylinders[i] = upload(makeCylinder(kSides[i]));
  }
  m_box = upload(makeBox());
  m_plane = upload(makePlane());
  // upload() counted fine and coarse indices together, 7680, so indexCount is cut to the fine 6144
  // below.
  m_plane.gridCells = kPlaneCells;
  // A whole-plane draw takes the fine cells; the coarse ones follow for the water's far groups.
  m_plane.coarseFirst = m_plane.indexCount = kPlaneCells * kPlaneCells * 6;
  m_quad = upload(makeFlatPlane());
  m_facing = m_quad;  // the same buffers, drawn two-sided
  m_facing.cull = false;
}

MeshCache::~MeshCache() {
  // m_facing is left out because it holds the same handles as m_quad.
  for (GpuMesh* g : {&m_box, &m_plane, &m_quad}) release(*g);
  for (int i = 0; i < kDetails; ++i) release(m_spheres[i]), release(m_cylinders[i]);
  for (auto& [key, e] : m_files) release(e.gpu);
}

// A radius of 6 pixels strays 0.46 with 8 sides and gets them; 20 pixels would stray 1.5, but only
// 0.38 with 16. Larger radii, infinity included, end at the finest.
int MeshCache::roundSides(float pixelRadius) {
  // A regular n-gon inside a circle of radius R strays from it by at most R (1 - cos(pi / n)).
  for (int n : kSides) {
    if (pixelRadius * (1 - std::cos(math::kPi / static_cast<float>(n))) <= 0.5f) return n;
  }
  return kSides[kDetails - 1];
}

const GpuMesh* MeshCache::get(const std::shared_ptr<Mesh>& mesh, float pixelRadius) {
  if (!mesh) return nullptr;
  auto detail = [&] {
    // The search ends because roundSides() returns only values from kSides.
    int n = roundSides(pixelRadius), i = 0;
    while (kSides[i] != n) ++i;
    return i;
  };
  switch (mesh->shape) {
    case Mesh::Shape::Sphere:
      return &m_spheres[detail()];
    case Mesh::Shape::Box:
      return &m_box;
    case Mesh::Shape::Cylinder:
      return &m_cylinders[detail()];
    case Mesh::Shape::Plane:
      return &m_plane;
    case Mesh::Shape::Triangles:
      break;
  }
  // A first use inserts an empty entry, whose expired owner makes it stale. Map nodes do not move,
  // so pointers returned earlier survive later insertions.
  Entry& e = m_files[mesh.get()];
  // A freed asset's address may be reused by a new one: the weak owner tells them apart.
  bool stale = e.owner.lock() != mesh || e.vertexCount != mesh->vertices.size() ||
               e.indexCount != mesh->indices.size();
  if (stale) {
    release(e.gpu);
    e.gpu = upload(makeTriangles(*mesh));
    // Must follow the upload, which returns a GpuMesh with culling on.
    e.gpu.cull = false;
    e.owner = mesh;
    e.vertexCount = mesh->vertices.size();
    e.indexCount = mesh->indices.size();
  }
  // A mesh without one valid triangle still keeps its entry, so it is not rebuilt on every call.
  return e.gpu.indexCount > 0 ? &e.gpu : nullptr;
}

}  // namespace engine::gl
