// The simulation over Bullet. Components register when enabled; the world groups them into
// collision objects lazily (a body with the colliders on it and below it, one object per static
// collider, one per trigger volume), follows transforms moved by scripts, steps, writes poses back
// and reports contacts by comparing manifolds from one step to the next.
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct PhysicsActor;

struct Rigidbody::Body {
  PhysicsActor* actor = nullptr;
};

struct Collider::Shape {
  uint64_t serial = 0;  // registration order: the order contacts are reported in
  Ref<Collider> owner;
  PhysicsActor* actor = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<float> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::unique_ptr<btTriangleInfoMap> edges;
  float innerRadius = 0;
};

struct PhysicsActor {
  enum class Kind { Body, Static, Trigger } kind = Kind::Static;
  Ref<Rigidbody> rigidbody;  // Body: its owner; Trigger: the body it moves with, if any
  std::shared_ptr<Rigidbody::Body> body;
  Ref<Collider> collider;                                // Static and Trigger: the one collider
  std::vector<std::shared_ptr<Collider::Shape>> shapes;  // compound child order
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> empty;
  std::unique_ptr<btCollisionObject> object;
  btRigidBody* rigid = nullptr;    // object, when it is a rigid body
  PhysicsActor* follow = nullptr;  // Trigger on a body: that body's actor
  btCollisionObject* ignoring = nullptr;
  btTransform followOffset = btTransform::getIdentity();
  bool kinematic = false;  // a kinematic body, or a static collider a script has moved
  uint64_t stamp = 0;      // transform change stamp after our last write
  float innerRadius = 0;
  btVector3 linearFactor{1, 1, 1}, angularFactor{1, 1, 1};
  btVector3 positionBefore{0, 0, 0};
  btQuaternion rotationBefore = btQuaternion::getIdentity();
  Vec3 velocityBefore{0};
  // Dynamic bodies: the local pose last written, and the displacement an ancestor's move owes it.
  Vec3 writtenLocalPosition{0};
  Quat writtenLocalRotation{1, 0, 0, 0};
  btVector3 carried{0, 0, 0};
  // Settings last handed to Bullet.
  float mass = -1;
  int gravity = -1;
  int constraints = -1;
  int ccd = -1;
  PhysicsMaterial material{-1, -1, -1};

  bool dynamic() const { return kind == Kind::Body && !kinematic; }
  Collider::Shape* shapeFor(int childIndex) const {
    if (compound && childIndex >= 0 && childIndex < static_cast<int>(shapes.size()))
      return shapes[static_cast<size_t>(childIndex)].get();
    return shapes.empty() ? nullptr : shapes.front().get();
  }
  Rigidbody* owningBody() const { return rigidbody.get(); }
};

namespace {

btVector3 bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
btQuaternion bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Vec3 vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
Quat quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

const btVector3 kGravity(0, -9.81f, 0);

std::string pathOf(const GameObject& o) {
  std::string p = o.name;
  for (const Transform* t = o.transform().parent(); t; t = t->parent())
    p = t->gameObject().name + "/" + p;
  return p;
}

uint64_t key(ObjectId id) { return id.packed(); }

// World pose of a collider: its transform with the scaled centre offset.
btTransform colliderPose(const Collider& c) {
  const Transform& t = c.transform();
  Quat r = t.rotation();
  Vec3 p = t.position() + r * (c.center * t.lossyScale());
  return btTransform(bt(r), bt(p));
}

btScalar averaged(const btCollisionObject* a, const btCollisionObject* b, btScalar x, btScalar y) {
  (void)a;
  (void)b;
  return (x + y) * btScalar(0.5);
}
btScalar combineFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return averaged(a, b, a->getFriction(), b->getFriction());
}
btScalar combineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return averaged(a, b, a->getRestitution(), b->getRestitution());
}

// Smooths contacts against the inner edges of triangle meshes, so a ball rolling across two
// triangles does not hit the seam. The mesh is always the second object of a convex-mesh pair.
bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int partId1, int index1) {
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
  btScalar distance = (centre - cp.m_positionWorldOnB).dot(n) - radius;
  cp.m_positionWorldOnA = centre - n * radius;
  cp.m_positionWorldOnB = cp.m_positionWorldOnA - n * distance;
  cp.m_distance1 = distance;
  cp.m_localPointA = w0->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnA);
  cp.m_localPointB = w1->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnB);
  return true;
}

bool validTriangles(const Mesh& m) {
  if (m.vertices.empty() || m.indices.empty() || m.indices.size() % 3 != 0) return false;
  return std::all_of(m.indices.begin(), m.indices.end(),
                     [&](uint32_t i) { return i < m.vertices.size(); });
}

// Builds the collider's shape at the given world scale. Returns false (after a log line) when the
// collider has nothing to collide with.
bool buildShape(Collider& c, Collider::Shape& s, Vec3 scale, bool convexOnly) {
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
    b->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
    s.shape = std::move(b);
    s.innerRadius = std::min({half.x, half.y, half.z});
  };
  if (auto* sc = dynamic_cast<SphereCollider*>(&c)) {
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
    Log::write("MeshCollider on " + pathOf(c.gameObject()) + ": no mesh; the collider is ignored");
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
      Vec3 half = glm::max(Vec3(0.5f * a.x, a.y, 0.5f * a.z), Vec3(1e-4f));
      s.shape = std::make_unique<btCylinderShape>(bt(half));
      s.innerRadius = std::min({half.x, half.y, half.z});
      return true;
    }
    case Mesh::Shape::Plane:
      points = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
      indices = {0, 2, 1, 0, 3, 2};
      break;
    case Mesh::Shape::Triangles:
      if (!validTriangles(mesh)) {
        Log::write("MeshCollider on " + pathOf(c.gameObject()) + ": mesh '" + mesh.path +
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
  btGenerateInternalEdgeInfo(bvh.get(), s.edges.get());
  s.shape = std::move(bvh);
  return true;
}

// What the registered components ask for: one entry per collision object.
struct Want {
  PhysicsActor::Kind kind;
  Rigidbody* rigidbody = nullptr;
  Collider* collider = nullptr;
  std::vector<Collider*> members;
  std::vector<uint64_t> signature() const {
    bool kinematic = kind == PhysicsActor::Kind::Body && rigidbody->isKinematic;
    std::vector<uint64_t> s{uint64_t(kind), rigidbody ? key(rigidbody->id()) : 0,
                            kinematic ? 1u : 0u};
    for (Collider* c : members) s.push_back(c->shape->serial);
    return s;
  }
};

std::vector<uint64_t> signatureOf(const PhysicsActor& a) {
  std::vector<uint64_t> s{uint64_t(a.kind), a.rigidbody.id().valid() ? key(a.rigidbody.id()) : 0,
                          a.kind == PhysicsActor::Kind::Body && a.kinematic ? 1u : 0u};
  for (auto& sh : a.shapes) s.push_back(sh->serial);
  return s;
}

struct Touch {
  uint64_t lo = 0, hi = 0;
  Collider::Shape* a = nullptr;  // the lower serial
  Collider::Shape* b = nullptr;
  PhysicsActor* actorA = nullptr;
  PhysicsActor* actorB = nullptr;
  std::vector<ContactPoint> points;  // normals towards a
};

struct PairState {
  uint64_t lo = 0, hi = 0;
  Ref<Collider> a, b;
  Ref<Rigidbody> bodyA, bodyB;
  bool trigger = false;
};

struct Event {
  enum Type { Begin, Stay, End, Enter, Exit } type;
  Ref<Collider> a, b;
  Ref<Rigidbody> bodyA, bodyB;
  std::vector<ContactPoint> points;  // normals towards a
  Vec3 velocityA{0}, velocityB{0};
};

}  // namespace

struct PhysicsWorld::Impl {
  explicit Impl(Engine& e) : engine(e) {
    gContactAddedCallback = contactAdded;
    gCalculateCombinedFrictionCallback = combineFriction;
    gCalculateCombinedRestitutionCallback = combineRestitution;
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                      solver.get(), config.get());
    world->setGravity(kGravity);
    // Only moving objects need new bounds; moved statics are refreshed one by one.
    world->setForceUpdateAllAabbs(false);
  }

  ~Impl() {
    for (auto& a : actors) destroyActor(*a);
    actors.clear();
  }

  Engine& engine;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  std::vector<Ref<Rigidbody>> bodies;    // registered, in order
  std::vector<Ref<Collider>> colliders;  // registered, in order
  std::vector<std::unique_ptr<PhysicsActor>> actors;
  std::vector<PairState> pairs;  // touching last step, sorted by (lo, hi)
  uint64_t nextSerial = 1;
  bool dirty = false;

  void destroyActor(PhysicsActor& a);
  void rebuild();
  PhysicsActor* buildBody(const Want& w, const std::map<uint64_t, std::pair<Vec3, Vec3>>& kept);
  PhysicsActor* buildSingle(const Want& w);
  void applySettings(PhysicsActor& a);
  void syncFromTransforms();
  void followTriggers();
  void applyInput(PhysicsActor& a, float dt);
  void afterStep(PhysicsActor& a, float dt);
  void collectEvents(std::vector<Event>& events);
  void deliver(const Event& e);
  void deliverSide(Event::Type type, const Ref<Collider>& self, const Ref<Rigidbody>& selfBody,
                   const Ref<Collider>& other, const Ref<Rigidbody>& otherBody,
                   const std::vector<ContactPoint>& points, bool flip, Vec3 relativeVelocity);
};

void PhysicsWorld::Impl::destroyActor(PhysicsActor& a) {
  if (a.object) {
    if (a.rigid) {
      world->removeRigidBody(a.rigid);
    } else {
      world->removeCollisionObject(a.object.get());
    }
  }
  a.object.reset();
  a.rigid = nullptr;
  a.compound.reset();
  if (a.body && a.body->actor == &a) a.body->actor = nullptr;
  for (auto& s : a.shapes) {
    if (s->actor == &a) s->actor = nullptr;
  }
}

void PhysicsWorld::Impl::rebuild() {
  dirty = false;
  std::erase_if(bodies, [](const Ref<Rigidbody>& r) { return !r; });
  std::erase_if(colliders, [](const Ref<Collider>& r) { return !r; });

  std::vector<Want> wants;
  std::unordered_map<const Rigidbody*, size_t> bodyIndex;
  for (auto& r : bodies) {
    bodyIndex[r.get()] = wants.size();
    wants.push_back({PhysicsActor::Kind::Body, r.get(), nullptr, {}});
  }
  for (auto& ref : colliders) {
    Collider* c = ref.get();
    Rigidbody* owner = c->attachedRigidbody();
    if (owner && !bodyIndex.count(owner)) owner = nullptr;  // a disabled body moves nothing
    if (c->isTrigger) {
      wants.push_back({PhysicsActor::Kind::Trigger, owner, c, {c}});
    } else if (owner) {
      wants[bodyIndex[owner]].members.push_back(c);
    } else {
      wants.push_back({PhysicsActor::Kind::Static, nullptr, c, {c}});
    }
  }

  // Keep what is unchanged (its manifolds, hence its contacts); rebuild the rest.
  std::map<std::vector<uint64_t>, std::unique_ptr<PhysicsActor>> old;
  std::map<uint64_t, std::pair<Vec3, Vec3>> keptVelocity;
  for (auto& a : actors) {
    bool alive = a->kind == PhysicsActor::Kind::Body ? bool(a->rigidbody) : bool(a->collider);
    if (alive) old.try_emplace(signatureOf(*a), std::move(a));
  }
  std::vector<std::unique_ptr<PhysicsActor>> next(wants.size());
  for (size_t i = 0; i < wants.size(); ++i) {
    auto it = old.find(wants[i].signature());
    if (it != old.end()) {
      next[i] = std::move(it->second);
      old.erase(it);
    }
  }
  for (auto& [sig, a] : old) {
    if (a->rigid && a->kind == PhysicsActor::Kind::Body && a->rigidbody)
      keptVelocity[key(a->rigidbody.id())] = {vec(a->rigid->getLinearVelocity()),
                                              vec(a->rigid->getAngularVelocity())};
    destroyActor(*a);
  }
  for (auto& a : actors) {
    if (a) destroyActor(*a);  // dead owners
  }
  old.clear();
  actors.clear();
  for (size_t i = 0; i < wants.size(); ++i) {
    if (next[i]) {
      actors.push_back(std::move(next[i]));
      continue;
    }
    PhysicsActor* built = wants[i].kind == PhysicsActor::Kind::Body
                              ? buildBody(wants[i], keptVelocity)
                              : buildSingle(wants[i]);
    if (built) actors.emplace_back(built);
  }
  // Triggers on bodies move with them and never touch their own body.
  for (auto& a : actors) {
    if (a->kind != PhysicsActor::Kind::Trigger) continue;
    Rigidbody* r = a->rigidbody.get();
    a->follow = r && r->body ? r->body->actor : nullptr;
    btCollisionObject* ignore = a->follow ? a->follow->object.get() : nullptr;
    if (ignore != a->ignoring) {
      if (a->ignoring) a->object->setIgnoreCollisionCheck(a->ignoring, false);
      if (ignore) a->object->setIgnoreCollisionCheck(ignore, true);
      a->ignoring = ignore;
    }
  }
}

PhysicsActor* PhysicsWorld::Impl::buildBody(const Want& w,
                                            const std::map<uint64_t, std::pair<Vec3, Vec3>>& kept) {
  Rigidbody& r = *w.rigidbody;
  auto a = std::make_unique<PhysicsActor>();
  a->kind = PhysicsActor::Kind::Body;
  a->rigidbody = Ref<Rigidbody>(r);
  a->body = r.body;
  a->kinematic = r.isKinematic;
  const Transform& t = r.transform();
  btTransform bodyPose(bt(t.rotation()), bt(t.position()));
  btTransform toLocal = bodyPose.inverse();
  std::vector<btTransform> locals;
  bool single = w.members.size() == 1 && &w.members[0]->gameObject() == &r.gameObject() &&
                w.members[0]->center == Vec3(0);
  for (Collider* c : w.members) {
    auto& s = c->shape;
    if (!buildShape(*c, *s, c->transform().lossyScale(), !r.isKinematic)) continue;
    s->actor = a.get();
    a->shapes.push_back(s);
    locals.push_back(toLocal * colliderPose(*c));
  }
  btCollisionShape* top = nullptr;
  if (a->shapes.empty()) {
    a->empty = std::make_unique<btEmptyShape>();
    top = a->empty.get();
  } else if (single && a->shapes.size() == 1) {
    top = a->shapes[0]->shape.get();
  } else {
    a->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(a->shapes.size()));
    for (size_t i = 0; i < a->shapes.size(); ++i)
      a->compound->addChildShape(locals[i], a->shapes[i]->shape.get());
    top = a->compound.get();
  }
  a->innerRadius = 1e9f;
  for (auto& s : a->shapes) a->innerRadius = std::min(a->innerRadius, s->innerRadius);
  if (a->shapes.empty()) a->innerRadius = 0.1f;

  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, top);
  auto rigid = std::make_unique<btRigidBody>(info);
  a->rigid = rigid.get();
  a->object = std::move(rigid);
  a->rigid->setUserPointer(a.get());
  a->rigid->setWorldTransform(bodyPose);
  a->rigid->setInterpolationWorldTransform(bodyPose);
  a->rigid->setDamping(0, 0);
  a->rigid->setSleepingThresholds(0.05f, 0.05f);
  int flags = a->rigid->getCollisionFlags();
  if (a->shapes.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (a->kinematic) {
    flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    flags &= ~btCollisionObject::CF_STATIC_OBJECT;
  }
  if (top->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
    flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  a->rigid->setCollisionFlags(flags);
  applySettings(*a);  // before adding: Bullet files the body as static or moving by its mass
  if (a->kinematic) a->rigid->setActivationState(DISABLE_DEACTIVATION);
  world->addRigidBody(a->rigid);

  if (auto it = kept.find(key(r.id())); it != kept.end() && !a->kinematic) {
    a->rigid->setLinearVelocity(bt(it->second.first) * a->linearFactor);
    a->rigid->setAngularVelocity(bt(it->second.second) * a->angularFactor);
  }
  if (!a->kinematic) {
    if (r.m_hasPendingVelocity)
      a->rigid->setLinearVelocity(bt(r.m_pendingVelocity) * a->linearFactor);
    if (r.m_hasPendingAngularVelocity)
      a->rigid->setAngularVelocity(bt(r.m_pendingAngularVelocity) * a->angularFactor);
  }
  r.m_hasPendingVelocity = r.m_hasPendingAngularVelocity = false;
  a->stamp = t.changeStamp();
  a->writtenLocalPosition = t.localPosition();
  a->writtenLocalRotation = t.localRotation();
  r.m_currentPosition = t.position();
  r.m_currentRotation = t.rotation();
  r.m_poseSteps = 1;
  r.body->actor = a.get();
  return a.release();
}

PhysicsActor* PhysicsWorld::Impl::buildSingle(const Want& w) {
  Collider& c = *w.collider;
  auto a = std::make_unique<PhysicsActor>();
  a->kind = w.kind;
  a->collider = Ref<Collider>(c);
  a->rigidbody = Ref<Rigidbody>(w.rigidbody);
  bool movesWithBody = w.rigidbody != nullptr;
  bool dynamicBody = movesWithBody && !w.rigidbody->isKinematic;
  auto& s = c.shape;
  if (!buildShape(c, *s, c.transform().lossyScale(), dynamicBody)) return nullptr;
  s->actor = a.get();
  a->shapes.push_back(s);
  a->innerRadius = s->innerRadius;
  btTransform pose = colliderPose(c);
  if (movesWithBody) {
    const Transform& bt0 = w.rigidbody->transform();
    a->followOffset = btTransform(bt(bt0.rotation()), bt(bt0.position())).inverse() * pose;
  }
  int flags = 0;
  if (s->shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
    flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (w.kind == PhysicsActor::Kind::Static) {
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, s->shape.get());
    auto rigid = std::make_unique<btRigidBody>(info);
    a->rigid = rigid.get();
    a->object = std::move(rigid);
    a->rigid->setWorldTransform(pose);
    a->rigid->setInterpolationWorldTransform(pose);
    a->rigid->setCollisionFlags(a->rigid->getCollisionFlags() | flags);
    a->rigid->setUserPointer(a.get());
    applySettings(*a);
    world->addRigidBody(a->rigid);
  } else {
    a->object = std::make_unique<btCollisionObject>();
    a->object->setCollisionShape(s->shape.get());
    a->object->setWorldTransform(pose);
    a->object->setUserPointer(a.get());
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= movesWithBody ? btCollisionObject::CF_KINEMATIC_OBJECT
                           : btCollisionObject::CF_STATIC_OBJECT;
    a->object->setCollisionFlags(flags);
    if (movesWithBody) a->object->setActivationState(DISABLE_DEACTIVATION);
    int group = movesWithBody ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    int mask = movesWithBody ? btBroadphaseProxy::AllFilter
                             : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    world->addCollisionObject(a->object.get(), group, mask);
  }
  a->stamp = c.transform().changeStamp();
  return a.release();
}

void PhysicsWorld::Impl::applySettings(PhysicsActor& a) {
  btCollisionObject& o = *a.object;
  Collider* first = a.shapes.empty() ? nullptr : a.shapes.front()->owner.get();
  if (first) {
    const PhysicsMaterial& m = first->material;
    if (m.friction != a.material.friction) o.setFriction(m.friction);
    if (m.rollingFriction != a.material.rollingFriction) o.setRollingFriction(m.rollingFriction);
    if (m.restitution != a.material.restitution) o.setRestitution(m.restitution);
    a.material = m;
  }
  if (a.kind != PhysicsActor::Kind::Body) return;
  Rigidbody* r = a.rigidbody.get();
  if (!r || !a.rigid) return;
  btRigidBody& b = *a.rigid;
  float mass = a.kinematic ? 0.0f : std::max(r->mass, 1e-4f);
  if (mass != a.mass) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
      if (a.empty) {
        inertia = btVector3(1, 1, 1) * (0.1f * mass);
      } else {
        b.getCollisionShape()->calculateLocalInertia(mass, inertia);
      }
    }
    b.setMassProps(mass, inertia);
    if (a.kinematic)
      b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    b.updateInertiaTensor();
    a.mass = mass;
  }
  int gravity = r->useGravity && !a.kinematic ? 1 : 0;
  if (gravity != a.gravity) {
    int flags = b.getFlags();
    b.setFlags(gravity ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
    b.setGravity(gravity ? kGravity : btVector3(0, 0, 0));
    a.gravity = gravity;
  }
  if (r->constraints != a.constraints) {
    auto free = [&](int bit) { return (r->constraints & bit) ? 0.0f : 1.0f; };
    a.linearFactor =
        btVector3(free(kFreezePositionX), free(kFreezePositionY), free(kFreezePositionZ));
    a.angularFactor =
        btVector3(free(kFreezeRotationX), free(kFreezeRotationY), free(kFreezeRotationZ));
    b.setLinearFactor(a.linearFactor);
    b.setAngularFactor(a.angularFactor);
    b.setLinearVelocity(b.getLinearVelocity() * a.linearFactor);
    b.setAngularVelocity(b.getAngularVelocity() * a.angularFactor);
    a.constraints = r->constraints;
  }
  int ccd = r->continuousCollision && !a.kinematic ? 1 : 0;
  if (ccd != a.ccd) {
    b.setCcdMotionThreshold(ccd ? 0.5f * a.innerRadius : 0.0f);
    b.setCcdSweptSphereRadius(ccd ? 0.9f * a.innerRadius : 0.0f);
    a.ccd = ccd;
  }
}

void PhysicsWorld::Impl::syncFromTransforms() {
  for (auto& ap : actors) {
    PhysicsActor& a = *ap;
    if (a.kind == PhysicsActor::Kind::Body) {
      Rigidbody* r = a.rigidbody.get();
      if (!r) continue;
      const Transform& t = r->transform();
      if (t.changeStamp() == a.stamp) continue;
      a.stamp = t.changeStamp();
      btTransform pose(bt(t.rotation()), bt(t.position()));
      if (!a.kinematic && t.localPosition() == a.writtenLocalPosition &&
          t.localRotation() == a.writtenLocalRotation) {
        // Only an ancestor moved: the body rides along as extra velocity for the next step, so
        // the carrier under it (often the same moving platform) does not drag it a second time.
        btTransform current = a.rigid->getWorldTransform();
        a.carried += pose.getOrigin() - current.getOrigin();
        current.setRotation(pose.getRotation());
        a.rigid->setWorldTransform(current);
        a.rigid->setInterpolationWorldTransform(current);
        a.rigid->activate(true);
        continue;
      }
      a.rigid->setWorldTransform(pose);
      if (!a.kinematic) {
        // A script moved it: teleport, keeping the velocity.
        a.rigid->setInterpolationWorldTransform(pose);
        a.rigid->activate(true);
        a.carried.setZero();
      }
      continue;
    }
    if (a.follow || a.rigidbody) continue;  // moves with its body
    Collider* c = a.collider.get();
    if (!c) continue;
    const Transform& t = c->transform();
    if (t.changeStamp() == a.stamp) continue;
    a.stamp = t.changeStamp();
    btTransform pose = colliderPose(*c);
    if (a.rigid && !a.kinematic) {
      // A static collider that a script moves becomes kinematic, so what it carries moves along.
      a.rigid->setCollisionFlags(
          (a.rigid->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
          btCollisionObject::CF_KINEMATIC_OBJECT);
      a.rigid->setActivationState(DISABLE_DEACTIVATION);
      a.kinematic = true;
    }
    a.object->setWorldTransform(pose);
    world->updateSingleAabb(a.object.get());
  }
}

void PhysicsWorld::Impl::followTriggers() {
  for (auto& a : actors) {
    if (!a->follow || !a->follow->object) continue;
    a->object->setWorldTransform(a->follow->object->getWorldTransform() * a->followOffset);
    world->updateSingleAabb(a->object.get());
  }
}

void PhysicsWorld::Impl::applyInput(PhysicsActor& a, float dt) {
  Rigidbody& r = *a.rigidbody.get();
  btRigidBody& b = *a.rigid;
  if (r.m_hasInput && a.dynamic()) {
    float invMass = b.getInvMass();
    Vec3 dv = r.m_force * (invMass * dt) + r.m_acceleration * dt + r.m_impulse * invMass +
              r.m_velocityChange;
    btVector3 dw = b.getInvInertiaTensorWorld() * bt(r.m_torque * dt + r.m_angularImpulse) +
                   bt(r.m_angularAcceleration * dt + r.m_angularVelocityChange);
    b.setLinearVelocity(b.getLinearVelocity() + bt(dv) * a.linearFactor);
    b.setAngularVelocity(b.getAngularVelocity() + dw * a.angularFactor);
    b.activate(true);
  }
  r.m_force = r.m_acceleration = r.m_impulse = r.m_velocityChange = Vec3(0);
  r.m_torque = r.m_angularAcceleration = r.m_angularImpulse = r.m_angularVelocityChange = Vec3(0);
  r.m_hasInput = false;
  a.velocityBefore = vec(b.getLinearVelocity());
  if (a.dynamic() && !a.carried.isZero())
    b.setLinearVelocity(b.getLinearVelocity() + a.carried / dt);
  a.positionBefore = b.getWorldTransform().getOrigin() + a.carried;  // frozen axes ride too
  a.rotationBefore = b.getWorldTransform().getRotation();
}

void PhysicsWorld::Impl::afterStep(PhysicsActor& a, float dt) {
  Rigidbody& r = *a.rigidbody.get();
  btRigidBody& b = *a.rigid;
  r.m_previousPosition = r.m_currentPosition;
  r.m_previousRotation = r.m_currentRotation;
  if (r.m_poseSteps < 2) ++r.m_poseSteps;
  Transform& t = r.transform();
  if (a.kinematic) {
    r.m_currentPosition = t.position();
    r.m_currentRotation = t.rotation();
    return;
  }
  btVector3 carriedVelocity = a.carried / dt;
  a.carried.setZero();
  if (!b.isActive()) return;
  btVector3 v =
      (b.getLinearVelocity() - carriedVelocity) * (1.0f / (1.0f + dt * std::max(r.drag, 0.0f)));
  btVector3 w = b.getAngularVelocity() * (1.0f / (1.0f + dt * std::max(r.angularDrag, 0.0f)));
  v *= a.linearFactor;
  w *= a.angularFactor;
  float maxW = std::max(r.maxAngularVelocity, 0.0f);
  if (w.length2() > maxW * maxW) w *= maxW / w.length();
  b.setLinearVelocity(v);
  b.setAngularVelocity(w);

  btTransform pose = b.getWorldTransform();
  if (r.constraints & (kFreezePosition | kFreezeRotation)) {
    // The solver's position correction may still nudge a frozen axis; hold it exactly.
    btVector3 p = pose.getOrigin();
    if (r.constraints & kFreezePositionX) p.setX(a.positionBefore.x());
    if (r.constraints & kFreezePositionY) p.setY(a.positionBefore.y());
    if (r.constraints & kFreezePositionZ) p.setZ(a.positionBefore.z());
    pose.setOrigin(p);
    if ((r.constraints & kFreezeRotation) == kFreezeRotation) pose.setRotation(a.rotationBefore);
    b.setWorldTransform(pose);
    b.setInterpolationWorldTransform(pose);
  }
  Vec3 position = vec(pose.getOrigin());
  Quat rotation = glm::normalize(quat(pose.getRotation()));
  t.setPositionAndRotation(position, rotation);
  a.stamp = t.changeStamp();
  a.writtenLocalPosition = t.localPosition();
  a.writtenLocalRotation = t.localRotation();
  r.m_currentPosition = position;
  r.m_currentRotation = rotation;
}

void PhysicsWorld::Impl::collectEvents(std::vector<Event>& events) {
  std::vector<Touch> touches;
  int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    if (points == 0) continue;
    auto* A = static_cast<PhysicsActor*>(m->getBody0()->getUserPointer());
    auto* B = static_cast<PhysicsActor*>(m->getBody1()->getUserPointer());
    if (!A || !B) continue;
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      Collider::Shape* sa = A->shapeFor(pt.m_index0);
      Collider::Shape* sb = B->shapeFor(pt.m_index1);
      if (!sa || !sb || sa == sb) continue;
      bool swap = sa->serial > sb->serial;
      uint64_t lo = swap ? sb->serial : sa->serial, hi = swap ? sa->serial : sb->serial;
      Touch* t = nullptr;
      for (size_t k = touches.size(); k-- > 0;) {
        if (touches[k].lo == lo && touches[k].hi == hi) {
          t = &touches[k];
          break;
        }
        if (k + 8 < touches.size()) break;  // recent ones only; duplicates merge below
      }
      if (!t) {
        touches.push_back({lo, hi, swap ? sb : sa, swap ? sa : sb, swap ? B : A, swap ? A : B, {}});
        t = &touches.back();
      }
      // Bullet's normal points from body 1 towards body 0.
      Vec3 normal = vec(pt.m_normalWorldOnB);
      if (swap) normal = -normal;
      Vec3 at = vec((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
      t->points.push_back({at, normal, pt.getDistance()});
    }
  }
  std::stable_sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
    return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
  });
  // Merge a pair split over several manifolds (children of compounds).
  std::vector<Touch> merged;
  for (Touch& t : touches) {
    if (!merged.empty() && merged.back().lo == t.lo && merged.back().hi == t.hi) {
      auto& pts = merged.back().points;
      pts.insert(pts.end(), t.points.begin(), t.points.end());
    } else {
      merged.push_back(std::move(t));
    }
  }

  auto bodyOf = [](const PhysicsActor* a) {
    return a->kind == PhysicsActor::Kind::Static ? Ref<Rigidbody>() : a->rigidbody;
  };
  auto velocityOf = [](const PhysicsActor* a) {
    const PhysicsActor* b = a->kind == PhysicsActor::Kind::Trigger ? a->follow : a;
    if (!b || !b->rigid) return Vec3(0);
    return b->dynamic() ? b->velocityBefore : vec(b->rigid->getLinearVelocity());
  };
  std::vector<PairState> now;
  now.reserve(merged.size());
  size_t j = 0;
  for (Touch& t : merged) {
    while (j < pairs.size() &&
           (pairs[j].lo < t.lo || (pairs[j].lo == t.lo && pairs[j].hi < t.hi))) {
      const PairState& gone = pairs[j++];
      if (gone.a && gone.b)
        events.push_back({gone.trigger ? Event::Exit : Event::End,
                          gone.a,
                          gone.b,
                          gone.bodyA,
                          gone.bodyB,
                          {},
                          Vec3(0),
                          Vec3(0)});
    }
    bool existed = j < pairs.size() && pairs[j].lo == t.lo && pairs[j].hi == t.hi;
    if (existed) ++j;
    PairState s{t.lo,
                t.hi,
                t.a->owner,
                t.b->owner,
                bodyOf(t.actorA),
                bodyOf(t.actorB),
                t.actorA->kind == PhysicsActor::Kind::Trigger ||
                    t.actorB->kind == PhysicsActor::Kind::Trigger};
    if (s.a && s.b) {
      if (s.trigger) {
        if (!existed) events.push_back({Event::Enter, s.a, s.b, s.bodyA, s.bodyB, {}, {}, {}});
      } else {
        events.push_back({existed ? Event::Stay : Event::Begin, s.a, s.b, s.bodyA, s.bodyB,
                          std::move(t.points), velocityOf(t.actorA), velocityOf(t.actorB)});
      }
    }
    now.push_back(std::move(s));
  }
  for (; j < pairs.size(); ++j) {
    const PairState& gone = pairs[j];
    if (gone.a && gone.b)
      events.push_back({gone.trigger ? Event::Exit : Event::End,
                        gone.a,
                        gone.b,
                        gone.bodyA,
                        gone.bodyB,
                        {},
                        Vec3(0),
                        Vec3(0)});
  }
  pairs = std::move(now);
}

void PhysicsWorld::Impl::deliverSide(Event::Type type, const Ref<Collider>& self,
                                     const Ref<Rigidbody>& selfBody, const Ref<Collider>& other,
                                     const Ref<Rigidbody>& otherBody,
                                     const std::vector<ContactPoint>& points, bool flip,
                                     Vec3 relativeVelocity) {
  Collider* me = self.get();
  if (!me) return;
  Ref<GameObject> targets[2] = {Ref<GameObject>(me->gameObject()), {}};
  if (Rigidbody* rb = selfBody.get(); rb && &rb->gameObject() != &me->gameObject())
    targets[1] = Ref<GameObject>(rb->gameObject());
  bool trigger = type == Event::Enter || type == Event::Exit;
  uint32_t hook = trigger ? kHookTrigger : kHookContacts;
  Collision collision;
  if (!trigger) {
    collision.contacts = points;
    if (flip) {
      for (ContactPoint& p : collision.contacts) p.normal = -p.normal;
    }
    collision.relativeVelocity = relativeVelocity;
  }
  for (const Ref<GameObject>& target : targets) {
    GameObject* object = target.get();
    if (!object) continue;
    size_t count = object->components().size();
    for (size_t i = 0; i < count; ++i) {
      object = target.get();  // a callback may have unloaded the scene
      Collider* otherCollider = other.get();
      if (!object || !otherCollider || i >= object->components().size()) break;
      Component* c = object->components()[i].get();
      if (!(c->type().hooks & hook) || !c->isActiveAndEnabled()) continue;
      switch (type) {
        case Event::Enter:
          c->onTriggerEnter(*otherCollider);
          break;
        case Event::Exit:
          c->onTriggerExit(*otherCollider);
          break;
        default:
          collision.collider = otherCollider;
          collision.gameObject = &otherCollider->gameObject();
          collision.rigidbody = otherBody.get();
          if (type == Event::Begin)
            c->onContactBegin(collision);
          else if (type == Event::Stay)
            c->onContactStay(collision);
          else
            c->onContactEnd(collision);
      }
    }
  }
}

void PhysicsWorld::Impl::deliver(const Event& e) {
  deliverSide(e.type, e.a, e.bodyA, e.b, e.bodyB, e.points, false, e.velocityB - e.velocityA);
  deliverSide(e.type, e.b, e.bodyB, e.a, e.bodyA, e.points, true, e.velocityA - e.velocityB);
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : m_impl(std::make_unique<Impl>(engine)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::beginStep() {
  Impl& w = *m_impl;
  if (w.dirty) w.rebuild();
  w.syncFromTransforms();
  w.followTriggers();
}

void PhysicsWorld::simulate(float dt) {
  Impl& w = *m_impl;
  // Hooks of this step may have added, removed or moved things.
  if (w.dirty) w.rebuild();
  w.syncFromTransforms();
  w.followTriggers();
  for (auto& a : w.actors) {
    w.applySettings(*a);
    if (a->kind == PhysicsActor::Kind::Body && a->rigidbody) w.applyInput(*a, dt);
  }
  w.world->stepSimulation(dt, 0);
  for (auto& a : w.actors) {
    if (a->kind == PhysicsActor::Kind::Body && a->rigidbody) w.afterStep(*a, dt);
  }
  w.followTriggers();
  std::vector<Event> events;
  w.collectEvents(events);
  for (const Event& e : events) w.deliver(e);
}

void PhysicsWorld::addBody(Rigidbody& body) {
  body.body = std::make_shared<Rigidbody::Body>();
  m_impl->bodies.push_back(Ref<Rigidbody>(body));
  m_impl->dirty = true;
}

void PhysicsWorld::removeBody(Rigidbody& body) {
  std::erase(m_impl->bodies, Ref<Rigidbody>(body));
  m_impl->dirty = true;
}

void PhysicsWorld::addCollider(Collider& collider) {
  auto s = std::make_shared<Collider::Shape>();
  s->serial = m_impl->nextSerial++;
  s->owner = Ref<Collider>(collider);
  collider.shape = s;
  m_impl->colliders.push_back(Ref<Collider>(collider));
  m_impl->dirty = true;
}

void PhysicsWorld::removeCollider(Collider& collider) {
  std::erase(m_impl->colliders, Ref<Collider>(collider));
  m_impl->dirty = true;
}

size_t PhysicsWorld::objectCount() const {
  return static_cast<size_t>(m_impl->world->getNumCollisionObjects());
}

// ---------------------------------------------------------------------------------------------
// Rigidbody state that lives in the simulation

namespace {
btRigidBody* rigidOf(const Rigidbody& r) {
  return r.body && r.body->actor ? r.body->actor->rigid : nullptr;
}
}  // namespace

Vec3 Rigidbody::velocity() const {
  if (btRigidBody* b = rigidOf(*this)) return vec(b->getLinearVelocity());
  return m_pendingVelocity;
}

void Rigidbody::setVelocity(Vec3 v) {
  btRigidBody* b = rigidOf(*this);
  if (!b) {
    m_pendingVelocity = v;
    m_hasPendingVelocity = true;
    return;
  }
  if (body->actor->kinematic) return;
  b->setLinearVelocity(bt(v) * body->actor->linearFactor);
  if (v != Vec3(0)) b->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  if (btRigidBody* b = rigidOf(*this)) return vec(b->getAngularVelocity());
  return m_pendingAngularVelocity;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  btRigidBody* b = rigidOf(*this);
  if (!b) {
    m_pendingAngularVelocity = w;
    m_hasPendingAngularVelocity = true;
    return;
  }
  if (body->actor->kinematic) return;
  b->setAngularVelocity(bt(w) * body->actor->angularFactor);
  if (w != Vec3(0)) b->activate(true);
}

bool Rigidbody::isSleeping() const {
  btRigidBody* b = rigidOf(*this);
  return b && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::wakeUp() {
  if (btRigidBody* b = rigidOf(*this)) b->activate(true);
}

}  // namespace engine
