/*
 * Turns collider components into Bullet shapes and corrects the contacts that triangle meshes
 * produce. A build clears the shape record, then fills it with a primitive, a convex hull or a
 * triangle tree; the tree comes with an edge table that the contact callback consults later. Scale
 * is baked into the geometry, so poses are computed separately and hold only rotation and
 * position.
 */
#include "platform/physics/ColliderShapes.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/ObjectPath.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <string>

namespace engine {
namespace {

// A single stray index rejects the whole mesh, since Bullet would read past the vertices through
// it. Passing also means buildShape has a first point to start its bounds from.
bool validTriangles(const Mesh& m) {
  if (m.vertices.empty() || m.indices.empty() || m.indices.size() % 3 != 0) return false;
  return std::all_of(m.indices.begin(), m.indices.end(),
                     [&](uint32_t i) { return i < m.vertices.size(); });
}

}  // namespace

btTransform colliderPose(const Collider& c) {
  const Transform& t = c.transform();
  Quat r = t.rotation();
  // The offset is scaled before it is rotated: centre (1, 0, 0) at scale 2, turned 90 degrees
  // about Y, becomes (0, 0, -2).
  Vec3 p = t.position() + r * (c.center * t.lossyScale());
  return btTransform(bt(r), bt(p));
}

bool smoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                       const btCollisionObjectWrapper* w1, int partId1, int index1) {
  // The mesh is always the second object of a convex-mesh pair.
  if (w1->getCollisionObject()->getCollisionShape()->getShapeType() !=
      TRIANGLE_MESH_SHAPE_PROXYTYPE)
    return true;
  btVector3 before = cp.m_normalWorldOnB;
  btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
  if (cp.m_normalWorldOnB == before ||
      w0->getCollisionShape()->getShapeType() != SPHERE_SHAPE_PROXYTYPE)
    return true;
  // With the normal turned, a sphere touches where the normal meets it: right below its centre,
  // not at the edge. Left at the edge, the point would roll down into the floor and kick the ball.
  btScalar radius = static_cast<const btSphereShape*>(w0->getCollisionShape())->getRadius();
  btVector3 centre = w0->getWorldTransform().getOrigin();
  const btVector3& n = cp.m_normalWorldOnB;
  // Signed gap along the turned normal, negative when overlapping. With radius 1, centre height
  // 0.9 and a floor point at 0 it is -0.1, which puts A at -0.1 and B back at 0.
  btScalar distance = (centre - cp.m_positionWorldOnB).dot(n) - radius;
  cp.m_positionWorldOnA = centre - n * radius;
  cp.m_positionWorldOnB = cp.m_positionWorldOnA - n * distance;
  cp.m_distance1 = distance;
  // Bullet recomputes the world points from these local ones when it refreshes a manifold, so they
  // must follow the move.
  cp.m_localPointA = w0->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnA);
  cp.m_localPointB = w1->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnB);
  return true;
}

bool buildShape(Collider& c, Collider::Shape& s, Vec3 scale, bool convexOnly) {
  // Released from user to storage: the shape points into the triangle array and edge table, and
  // the array into the vectors.
  s.shape.reset();
  s.triangles.reset();
  s.edges.reset();
  s.vertices.clear();
  s.indices.clear();
  Vec3 a = glm::abs(scale);
  float maxScale = std::max({a.x, a.y, a.z});
  auto sphere = [&](float r) {
    r = std::max(r, 1e-4f);
    s.shape = std::make_unique<btSphereShape>(r);
    s.innerRadius = r;
  };
  auto box = [&](Vec3 half) {
    half = glm::max(half, Vec3(1e-4f));
    auto b = std::make_unique<btBoxShape>(bt(half));
    // A thin box needs a margin smaller than itself: a half extent of 0.02 gets 0.01.
    b->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
    s.shape = std::move(b);
    s.innerRadius = std::min({half.x, half.y, half.z});
  };
  if (auto* sc = dynamic_cast<SphereCollider*>(&c)) {
    // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 2, 3) gives 1.5.
    sphere(sc->radius * maxScale);
    return true;
  }
  if (auto* bc = dynamic_cast<BoxCollider*>(&c)) {
    box(0.5f * glm::abs(bc->size) * a);
    return true;
  }
  auto* mc = dynamic_cast<MeshCollider*>(&c);
  if (!mc) return false;
  if (!mc->mesh) {
    Log::warning("MeshCollider on " + ObjectPath::of(c.gameObject()) +
                 ": no mesh; the collider is ignored");
    return false;
  }
  const Mesh& mesh = *mc->mesh;
  std::vector<Vec3> points;
  std::vector<uint32_t> indices;
  switch (mesh.shape) {
    case Mesh::Shape::Sphere:
      sphere(0.5f * maxScale);
      return true;
    case Mesh::Shape::Box:
      box(0.5f * a);
      return true;
    case Mesh::Shape::Cylinder: {
      // The built-in cylinder is 2 high, so its half height is the full Y scale.
      Vec3 half = glm::max(Vec3(0.5f * a.x, a.y, 0.5f * a.z), Vec3(1e-4f));
      s.shape = std::make_unique<btCylinderShape>(bt(half));
      s.innerRadius = std::min({half.x, half.y, half.z});
      return true;
    }
    case Mesh::Shape::Plane:
      points = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
      // Both triangles are wound so that their normals point up, along +Y.
      indices = {0, 2, 1, 0, 3, 2};
      break;
    case Mesh::Shape::Triangles:
      if (!validTriangles(mesh)) {
        Log::warning("MeshCollider on " + ObjectPath::of(c.gameObject()) + ": mesh '" + mesh.path +
                     "' has no valid triangles; the collider is ignored");
        return false;
      }
      points = mesh.vertices;
      indices = mesh.indices;
      break;
  }
  for (Vec3& p : points) p *= scale;
  Vec3 lo = points.front(), hi = points.front();
  for (Vec3 p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  Vec3 ext = hi - lo;
  // A plane has no height and would yield 0, which would turn off the continuous sweep whose
  // threshold is derived from this radius.
  s.innerRadius = std::max(0.5f * std::min({ext.x, ext.y, ext.z}), 0.01f);
  if (convexOnly) {
    auto hull = std::make_unique<btConvexHullShape>();
    for (Vec3 p : points) hull->addPoint(bt(p), false);
    hull->recalcLocalAabb();
    s.shape = std::move(hull);
    return true;
  }
  s.vertices.reserve(points.size() * 3);
  for (Vec3 p : points) s.vertices.insert(s.vertices.end(), {p.x, p.y, p.z});
  s.indices.assign(indices.begin(), indices.end());
  s.triangles = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(s.indices.size() / 3), s.indices.data(), 3 * int(sizeof(int)),
      static_cast<int>(points.size()), s.vertices.data(), 3 * int(sizeof(float)));
  auto bvh = std::make_unique<btBvhTriangleMeshShape>(s.triangles.get(), true);
  s.edges = std::make_unique<btTriangleInfoMap>();
  // Without this table btAdjustInternalEdgeContacts leaves contacts as they are, and seams are
  // felt again.
  btGenerateInternalEdgeInfo(bvh.get(), s.edges.get());
  s.shape = std::move(bvh);
  return true;
}

}  // namespace engine
