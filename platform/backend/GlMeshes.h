#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace engine::gl {

// Interleaved vertex of every lit mesh: position, normal, texture coordinate.
struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

// Built-in shapes in the sizes the colliders use: sphere and box of size 1, cylinder of radius
// 0.5 and height 2, plane of 10 x 10 on XZ facing +Y. Outward faces wind clockwise seen from
// outside (left-handed).
MeshData makeSphere(int slices = 32, int stacks = 20);
MeshData makeBox();
MeshData makeCylinder(int slices = 32);
// 32 cells a side (an even number), in square groups of two by two. The groups are laid out row
// by row (along Z), each row along X: first every group's four cells (24 indices a group), then
// every group as one coarse cell of two triangles (6 indices a group). Far away, where a cell
// covers only a few pixels, the coarse cells are drawn: the rasteriser shades the part-covered
// edge blocks of many thin triangles several times over.
constexpr int kPlaneCells = 32;
static_assert(kPlaneCells % 2 == 0);
MeshData makePlane(int cells = kPlaneCells);
// Indices of one group's fine cells and of its coarse cell.
constexpr int kGroupFineIndices = 24, kGroupCoarseIndices = 6;
// The plane's grid point in row i (along Z) and column j (along X), as texture coordinates and
// in the plane's own space.
inline Vec2 planeUv(int i, int j, int cells) {
  return Vec2(static_cast<float>(j) / static_cast<float>(cells),
              static_cast<float>(i) / static_cast<float>(cells));
}
inline Vec3 planePoint(Vec2 uv) { return Vec3(uv.x * 10 - 5, 0, uv.y * 10 - 5); }
// A file mesh. Normals are averaged from the faces when the asset has none (or the wrong count);
// indices past the vertex list are dropped. Texture coordinates are the XZ position.
MeshData makeTriangles(const Mesh& mesh);

// One uploaded mesh.
struct GpuMesh {
  uint32_t vao = 0, vbo = 0, ebo = 0;
  int indexCount = 0;
  bool cull = true;     // file meshes may wind either way: drawn two-sided
  int gridCells = 0;    // the plane's cells a side, so a draw can pick some of them; 0 otherwise
  int coarseFirst = 0;  // the plane: where its coarse cells' indices start (after indexCount)
};

// GPU copies of the built-in shapes (made once) and of file meshes (made on first use, remade when
// the asset is replaced). Needs a current GL context; frees its buffers on destruction.
// Spheres and cylinders come in a few levels of detail.
class MeshCache {
 public:
  MeshCache();
  ~MeshCache();
  MeshCache(const MeshCache&) = delete;
  MeshCache& operator=(const MeshCache&) = delete;

  // nullptr for an empty mesh. `pixelRadius` is how many pixels the shape's radius covers on
  // screen at most: a round shape drawn small gets the fewest sides whose outline stays within
  // half a pixel of the finest one's. Many tiny triangles cost the rasteriser more than the
  // pixels they cover.
  const GpuMesh* get(const std::shared_ptr<Mesh>& mesh,
                     float pixelRadius = std::numeric_limits<float>::infinity());
  // Sides of the round shape drawn at `pixelRadius`.
  static int roundSides(float pixelRadius);
  // The plane as one cell, for surfaces that do not move: a fine grid only costs them vertices
  // and thin edge triangles.
  const GpuMesh* flatPlane() const { return &m_quad; }
  // The same quad drawn from either side: shapes whose program turns it to face the eye.
  const GpuMesh* facingQuad() const { return &m_facing; }

 private:
  struct Entry {
    std::weak_ptr<Mesh> owner;
    size_t vertexCount = 0, indexCount = 0;
    GpuMesh gpu;
  };
  static constexpr int kDetails = 3;
  GpuMesh m_spheres[kDetails], m_cylinders[kDetails], m_box, m_plane, m_quad, m_facing;
  std::map<const Mesh*, Entry> m_files;
};

GpuMesh upload(const MeshData& data);
void release(GpuMesh& mesh);

}  // namespace engine::gl
