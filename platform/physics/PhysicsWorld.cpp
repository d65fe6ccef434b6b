// The simulation over Bullet. Components register when enabled; the world groups them into
// collision objects lazily (a body with the colliders on it and below it, one object per static
// collider, one per trigger volume), follows transforms moved by scripts, steps, writes poses back
// and hands the manifolds to the contact reporter.
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/GameObject.h"
#include "platform/physics/ColliderShapes.h"
#include "platform/physics/ContactReporter.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsActor.h"
#include "platform/physics/StaticsApartBroadphase.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {
namespace {

const btVector3 kGravity(0, -9.81f, 0);

btScalar averaged(btScalar x, btScalar y) { return (x + y) * btScalar(0.5); }
btScalar combineFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return averaged(a->getFriction(), b->getFriction());
}
btScalar combineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return averaged(a->getRestitution(), b->getRestitution());
}

uint64_t serialOf(const Collider* c) { return c->shape->serial; }
uint64_t serialOf(const std::shared_ptr<Collider::Shape>& s) { return s->serial; }

// What a collision object is made of: its kind, its body, kinematic or not, and its colliders in
// order. An actor whose makeup is unchanged is kept through a rebuild, with its manifolds and so
// its contacts.
template <class Shapes>
std::vector<uint64_t> makeup(PhysicsActor::Kind kind, ObjectId body, bool kinematic,
                             const Shapes& shapes) {
  std::vector<uint64_t> s{uint64_t(kind), body.valid() ? body.packed() : 0,
                          kind == PhysicsActor::Kind::Body && kinematic ? 1u : 0u};
  for (const auto& shape : shapes) s.push_back(serialOf(shape));
  return s;
}

// What the registered components ask for: one entry per collision object.
struct Want {
  PhysicsActor::Kind kind;
  Rigidbody* rigidbody = nullptr;
  Collider* collider = nullptr;
  std::vector<Collider*> members;
  std::vector<uint64_t> signature() const {
    return makeup(kind, rigidbody ? rigidbody->id() : ObjectId{},
                  rigidbody && rigidbody->isKinematic, members);
  }
};

std::vector<uint64_t> signatureOf(const PhysicsActor& a) {
  return makeup(a.kind, a.rigidbody.id(), a.kinematic, a.shapes);
}

}  // namespace

struct PhysicsWorld::Impl {
  Impl() {
    gContactAddedCallback = smoothMeshContact;
    gCalculateCombinedFrictionCallback = combineFriction;
    gCalculateCombinedRestitutionCallback = combineRestitution;
    // The default pools hold 4,096 contact manifolds and algorithms, over 4 MB taken up front;
    // a course touches a few dozen at a time, and past the pool the library allocates as needed.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 256;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<StaticsApartBroadphase>();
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

  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<StaticsApartBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  std::vector<Ref<Rigidbody>> bodies;  // registered, in order
  // Registered, in order, each with the serial of the shape it was registered with; an entry is
  // dropped at the next rebuild once its collider is gone, unregistered or registered again (a
  // scene of thousands of colliders is unloaded without a search for each).
  std::vector<std::pair<Ref<Collider>, uint64_t>> colliders;
  std::unordered_set<uint64_t> unregistered;  // serials of entries to drop
  std::vector<std::unique_ptr<PhysicsActor>> actors;
  ContactReporter contacts;
  uint64_t nextSerial = 1;
  bool dirty = false;
  // Transform stamp the last sync saw; a rebuild forgets it, kept actors may be behind.
  uint64_t syncedStamp = ~uint64_t{0};
  std::vector<PhysicsActor*> followers;  // triggers riding on a body

  void destroyActor(PhysicsActor& a);
  void rebuild();
  PhysicsActor* buildBody(const Want& w, const std::map<uint64_t, std::pair<Vec3, Vec3>>& kept);
  PhysicsActor* buildSingle(const Want& w);
  void applySettings(PhysicsActor& a);
  void applySettings(PhysicsActor& a, Rigidbody* r);
  void syncFromTransforms();
  void followTriggers();
  void applyInput(PhysicsActor& a, Rigidbody& r, float dt);
  void afterStep(PhysicsActor& a, Rigidbody& r, float dt);

  // Static colliders and kinematic bodies make most actors; of their settings only the surface
  // can matter. A kinematic body's mass, gravity, freezes and sweeping mean nothing to the
  // simulation once handed over, and becoming dynamic rebuilds the actor, which hands them over
  // afresh.
  static bool onlySurface(const PhysicsActor& a, const Rigidbody* r) {
    return !r || (a.kinematic && a.mass == 0);
  }
  // Checked in place, without a call.
  static bool surfaceChanged(const PhysicsActor& a) {
    const Collider* c = a.surface.get();
    if (!c) return false;
    // By bits: three floats compared in two loads.
    return std::memcmp(&c->material, &a.material, sizeof(PhysicsMaterial)) != 0;
  }
  // The pose a step ends at becomes the current one; the last becomes the previous.
  static void shiftPose(Rigidbody& r, Vec3 position, Quat rotation) {
    r.m_previousPosition = r.m_currentPosition;
    r.m_previousRotation = r.m_currentRotation;
    if (r.m_poseSteps < 2) ++r.m_poseSteps;
    r.m_currentPosition = position;
    r.m_currentRotation = rotation;
  }

  // The bodies of the step under way with their components, looked up once: no hook runs between
  // handing the input over and writing the poses back.
  std::vector<std::pair<PhysicsActor*, Rigidbody*>> stepping;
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
}

void PhysicsWorld::Impl::rebuild() {
  dirty = false;
  syncedStamp = ~uint64_t{0};
  std::erase_if(bodies, [](const Ref<Rigidbody>& r) { return !r; });
  std::erase_if(colliders, [this](const std::pair<Ref<Collider>, uint64_t>& entry) {
    const Collider* c = entry.first.get();
    return !c || !c->shape || c->shape->serial != entry.second ||
           unregistered.count(entry.second) != 0;
  });
  unregistered.clear();

  std::vector<Want> wants;
  std::unordered_map<const Rigidbody*, size_t> bodyIndex;
  for (auto& r : bodies) {
    bodyIndex[r.get()] = wants.size();
    wants.push_back({PhysicsActor::Kind::Body, r.get(), nullptr, {}});
  }
  // One object may hold thousands of colliders: its body is looked up once, not once each.
  std::unordered_map<const GameObject*, Rigidbody*> ownerOf;
  for (auto& [ref, serial] : colliders) {
    Collider* c = ref.get();
    auto [found, fresh] = ownerOf.try_emplace(&c->gameObject(), nullptr);
    if (fresh) found->second = c->attachedRigidbody();
    Rigidbody* owner = found->second;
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
      keptVelocity[a->rigidbody.id().packed()] = {vec(a->rigid->getLinearVelocity()),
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
  followers.clear();
  for (auto& a : actors) {
    if (a->follow) followers.push_back(a.get());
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
    a->shapes.push_back(s);
    locals.push_back(toLocal * colliderPose(*c));
  }
  if (!a->shapes.empty()) a->surface = a->shapes.front()->owner;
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
  a->poseRotation = t.rotation();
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

  if (auto it = kept.find(r.id().packed()); it != kept.end() && !a->kinematic) {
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
  a->shapes.push_back(s);
  a->surface = s->owner;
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
    // A resting trigger is filed as asleep, as Bullet files static bodies: an awake one has its
    // bounds refreshed every step, which takes it out of the resting tree and tests it afresh.
    // Overlaps with moving bodies are still found; a script that moves it refreshes it itself.
    a->object->setActivationState(movesWithBody ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    int group = movesWithBody ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    int mask = movesWithBody ? btBroadphaseProxy::AllFilter
                             : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    world->addCollisionObject(a->object.get(), group, mask);
  }
  a->stamp = c.transform().changeStamp();
  return a.release();
}

void PhysicsWorld::Impl::applySettings(PhysicsActor& a) {
  applySettings(a, a.kind == PhysicsActor::Kind::Body ? a.rigidbody.get() : nullptr);
}

void PhysicsWorld::Impl::applySettings(PhysicsActor& a, Rigidbody* r) {
  btCollisionObject& o = *a.object;
  Collider* first = a.surface.get();
  if (first) {
    const PhysicsMaterial& m = first->material;
    if (m.friction != a.material.friction) o.setFriction(m.friction);
    if (m.rollingFriction != a.material.rollingFriction) o.setRollingFriction(m.rollingFriction);
    if (m.restitution != a.material.restitution) o.setRestitution(m.restitution);
    a.material = m;
  }
  if (!a.rigid || onlySurface(a, r)) return;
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
  // Called before and after the step's hooks; most steps nothing moved in between.
  const uint64_t now = Transform::latestStamp();
  if (now == syncedStamp) return;
  syncedStamp = now;
  for (auto& ap : actors) {
    PhysicsActor& a = *ap;
    if (a.kind == PhysicsActor::Kind::Body) {
      Rigidbody* r = a.rigidbody.get();
      if (!r) continue;
      const Transform& t = r->transform();
      if (t.changeStamp() == a.stamp) continue;
      a.stamp = t.changeStamp();
      if (a.kinematic) {
        // Moving platforms mostly slide: the basis is rebuilt only when the turn changed.
        btTransform pose = a.rigid->getWorldTransform();
        Quat q = t.rotation();
        if (std::memcmp(&q, &a.poseRotation, sizeof q) != 0) {
          pose.setRotation(bt(q));
          a.poseRotation = q;
        }
        pose.setOrigin(bt(t.position()));
        a.rigid->setWorldTransform(pose);
        continue;
      }
      btTransform pose(bt(t.rotation()), bt(t.position()));
      if (t.localPosition() == a.writtenLocalPosition &&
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
      // A script moved it: teleport, keeping the velocity.
      a.rigid->setWorldTransform(pose);
      a.rigid->setInterpolationWorldTransform(pose);
      a.rigid->activate(true);
      a.carried.setZero();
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
  for (PhysicsActor* a : followers) {
    if (!a->follow->object) continue;
    a->object->setWorldTransform(a->follow->object->getWorldTransform() * a->followOffset);
    world->updateSingleAabb(a->object.get());
  }
}

void PhysicsWorld::Impl::applyInput(PhysicsActor& a, Rigidbody& r, float dt) {
  btRigidBody& b = *a.rigid;
  if (r.m_hasInput) {  // without it the sums are already zero
    if (a.dynamic()) {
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
  }
  if (a.kinematic) return;  // what follows only dynamic bodies read back
  a.velocityBefore = vec(b.getLinearVelocity());
  if (a.dynamic() && !a.carried.isZero())
    b.setLinearVelocity(b.getLinearVelocity() + a.carried / dt);
  a.positionBefore = b.getWorldTransform().getOrigin() + a.carried;  // frozen axes ride too
  a.rotationBefore = b.getWorldTransform().getRotation();
}

// A dynamic body's pose and velocities after the step, back to its component and transform.
void PhysicsWorld::Impl::afterStep(PhysicsActor& a, Rigidbody& r, float dt) {
  btRigidBody& b = *a.rigid;
  Transform& t = r.transform();
  btVector3 carriedVelocity = a.carried / dt;
  a.carried.setZero();
  if (!b.isActive()) {
    shiftPose(r, r.m_currentPosition, r.m_currentRotation);
    return;
  }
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
  shiftPose(r, position, rotation);
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}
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
  w.stepping.clear();
  for (auto& ap : w.actors) {
    PhysicsActor& a = *ap;
    Rigidbody* r = a.kind == PhysicsActor::Kind::Body ? a.rigidbody.get() : nullptr;
    if (!Impl::onlySurface(a, r) || Impl::surfaceChanged(a)) w.applySettings(a, r);
    if (!r) continue;
    if (r->m_hasInput || !a.kinematic) w.applyInput(a, *r, dt);
    w.stepping.emplace_back(&a, r);
  }
  w.world->stepSimulation(dt, 0);
  for (auto [a, r] : w.stepping) {
    if (a->kinematic) {
      const Transform& t = r->transform();
      Impl::shiftPose(*r, t.position(), t.rotation());
    } else {
      w.afterStep(*a, *r, dt);
    }
  }
  w.followTriggers();
  w.contacts.report(*w.dispatcher);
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
  m_impl->colliders.emplace_back(Ref<Collider>(collider), s->serial);
  m_impl->dirty = true;
}

void PhysicsWorld::removeCollider(Collider& collider) {
  if (collider.shape) m_impl->unregistered.insert(collider.shape->serial);
  m_impl->dirty = true;
}

namespace {

// Solid and not moving with the body a cast leaves out.
bool castable(const btCollisionObject* o, const Rigidbody* ignore) {
  if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
  const auto* a = static_cast<const PhysicsActor*>(o->getUserPointer());
  return !a || !ignore || a->rigidbody.get() != ignore;
}

Collider* colliderOf(const btCollisionObject* o, int childIndex) {
  const auto* a = static_cast<const PhysicsActor*>(o->getUserPointer());
  if (!a) return nullptr;
  if (Collider* c = a->collider.get()) return c;
  Collider::Shape* s = a->shapeFor(childIndex);
  return s ? s->owner.get() : nullptr;
}

// Bullet's closest-hit callback of a ray or a sweep, passing over what a cast leaves out.
template <class Base, class Local>
struct CastCallback : Base {
  CastCallback(const btVector3& from, const btVector3& to, const Rigidbody* skip)
      : Base(from, to), ignore(skip) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return castable(static_cast<const btCollisionObject*>(proxy->m_clientObject), ignore) &&
           Base::needsCollision(proxy);
  }
  btScalar addSingleResult(Local& r, bool normalInWorld) override {
    // Within a compound the part's index comes as the triangle index.
    child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return Base::addSingleResult(r, normalInWorld);
  }
  const Rigidbody* ignore;
  int child = -1;
};
using RayCallback =
    CastCallback<btCollisionWorld::ClosestRayResultCallback, btCollisionWorld::LocalRayResult>;
using SweepCallback = CastCallback<btCollisionWorld::ClosestConvexResultCallback,
                                   btCollisionWorld::LocalConvexResult>;

void fill(RaycastHit& hit, const btCollisionObject* object, int child, const btVector3& point,
          const btVector3& normal, float distance) {
  hit.collider = colliderOf(object, child);
  hit.point = vec(point);
  hit.normal = glm::normalize(vec(normal));
  hit.distance = distance;
}

}  // namespace

bool PhysicsWorld::raycast(Vec3 from, Vec3 to, RaycastHit& hit, const Rigidbody* ignore) const {
  if (from == to) return false;
  RayCallback cb(bt(from), bt(to), ignore);
  m_impl->world->rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
  if (!cb.hasHit()) return false;
  fill(hit, cb.m_collisionObject, cb.child, cb.m_hitPointWorld, cb.m_hitNormalWorld,
       glm::length(to - from) * cb.m_closestHitFraction);
  return true;
}

bool PhysicsWorld::sphereCast(Vec3 from, Vec3 to, float radius, RaycastHit& hit,
                              const Rigidbody* ignore) const {
  if (from == to || !(radius > 0)) return false;
  btSphereShape sphere(radius);
  btTransform a(btQuaternion::getIdentity(), bt(from)), b(btQuaternion::getIdentity(), bt(to));
  SweepCallback cb(bt(from), bt(to), ignore);
  m_impl->world->convexSweepTest(&sphere, a, b, cb);
  if (!cb.hasHit()) return false;
  fill(hit, cb.m_hitCollisionObject, cb.child, cb.m_hitPointWorld, cb.m_hitNormalWorld,
       glm::length(to - from) * cb.m_closestHitFraction);
  return true;
}

size_t PhysicsWorld::objectCount() const {
  return static_cast<size_t>(m_impl->world->getNumCollisionObjects());
}

}  // namespace engine
