#include "platform/physics/ContactReporter.h"

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsActor.h"

#include <algorithm>

namespace engine {
namespace {

Ref<Rigidbody> bodyOf(const PhysicsActor* a) {
  return a->kind == PhysicsActor::Kind::Static ? Ref<Rigidbody>() : a->rigidbody;
}

// A body's velocity before the step (a trigger's is that of the body it moves with).
Vec3 velocityOf(const PhysicsActor* a) {
  const PhysicsActor* b = a->kind == PhysicsActor::Kind::Trigger ? a->follow : a;
  if (!b || !b->rigid) return Vec3(0);
  return b->dynamic() ? b->velocityBefore : vec(b->rigid->getLinearVelocity());
}

}  // namespace

// The pairs touching now, one per collider pair, sorted by serials.
void ContactReporter::findTouches(btCollisionDispatcher& dispatcher) {
  size_t count = 0;
  int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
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
      for (size_t k = count; k-- > 0;) {
        if (m_touches[k].lo == lo && m_touches[k].hi == hi) {
          t = &m_touches[k];
          break;
        }
        if (k + 8 < count) break;  // recent ones only; duplicates merge below
      }
      if (!t) {
        if (count == m_touches.size()) m_touches.emplace_back();
        t = &m_touches[count];
        t->lo = lo;
        t->hi = hi;
        t->order = count++;
        t->a = swap ? sb : sa;
        t->b = swap ? sa : sb;
        t->actorA = swap ? B : A;
        t->actorB = swap ? A : B;
        t->points.clear();
      }
      // Bullet's normal points from body 1 towards body 0.
      Vec3 normal = vec(pt.m_normalWorldOnB);
      if (swap) normal = -normal;
      Vec3 at = vec((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
      t->points.push_back({at, normal, pt.getDistance()});
    }
  }
  // Swaps, not copies, keep every touch's point buffer for the next step.
  std::sort(m_touches.begin(), m_touches.begin() + static_cast<std::ptrdiff_t>(count),
            [](const Touch& x, const Touch& y) {
              if (x.lo != y.lo) return x.lo < y.lo;
              return x.hi != y.hi ? x.hi < y.hi : x.order < y.order;
            });
  // Merge a pair split over several manifolds (children of compounds).
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    Touch& t = m_touches[i];
    if (kept > 0 && m_touches[kept - 1].lo == t.lo && m_touches[kept - 1].hi == t.hi) {
      auto& pts = m_touches[kept - 1].points;
      pts.insert(pts.end(), t.points.begin(), t.points.end());
    } else {
      if (kept != i) std::swap(m_touches[kept], t);
      ++kept;
    }
  }
  m_touchCount = kept;
}

// One side of an event: the components on `self`'s object, then those on the object of the body it
// moves with. `flip` turns the event around, so b is self and a the other.
void ContactReporter::deliverSide(const Event& e, bool flip) {
  const Ref<Collider>& self = flip ? e.b : e.a;
  const Ref<Rigidbody>& selfBody = flip ? e.bodyB : e.bodyA;
  const Ref<Collider>& other = flip ? e.a : e.b;
  const Ref<Rigidbody>& otherBody = flip ? e.bodyA : e.bodyB;
  Collider* me = self.get();
  if (!me) return;
  Ref<GameObject> targets[2] = {Ref<GameObject>(me->gameObject()), {}};
  if (Rigidbody* rb = selfBody.get(); rb && &rb->gameObject() != &me->gameObject())
    targets[1] = Ref<GameObject>(rb->gameObject());
  bool trigger = e.type == Event::Enter || e.type == Event::Exit;
  uint32_t hook = trigger ? kHookTrigger : kHookContacts;
  Collision& collision = m_collision;
  bool filled = false;  // the points are copied for the first component that takes them
  for (const Ref<GameObject>& target : targets) {
    GameObject* object = target.get();
    if (!object) continue;
    // Components added by a hook get the next event, as they would walking the list by count.
    // Only hooked() changes the table, and never while a list of it is walked.
    const std::vector<size_t>& positions = hooked(target, trigger);
    Collider* otherCollider = other.get();
    for (size_t i : positions) {
      if (!object || !otherCollider || i >= object->components().size()) break;
      Component* c = object->components()[i].get();
      if (!(c->type().hooks & hook) || !c->isActiveAndEnabled()) continue;
      switch (e.type) {
        case Event::Enter:
          c->onTriggerEnter(*otherCollider);
          break;
        case Event::Exit:
          c->onTriggerExit(*otherCollider);
          break;
        default:
          if (!filled) {
            collision.contacts.clear();
            if (e.points) collision.contacts.assign(e.points->begin(), e.points->end());
            if (flip) {
              for (ContactPoint& p : collision.contacts) p.normal = -p.normal;
            }
            collision.relativeVelocity =
                flip ? e.velocityA - e.velocityB : e.velocityB - e.velocityA;
            filled = true;
          }
          collision.collider = otherCollider;
          collision.gameObject = &otherCollider->gameObject();
          collision.rigidbody = otherBody.get();
          if (e.type == Event::Begin)
            c->onContactBegin(collision);
          else if (e.type == Event::Stay)
            c->onContactStay(collision);
          else
            c->onContactEnd(collision);
      }
      // The hook may have destroyed either side, even unloaded the scene.
      object = target.get();
      otherCollider = other.get();
    }
  }
}

const std::vector<size_t>& ContactReporter::hooked(const Ref<GameObject>& target, bool trigger) {
  const GameObject& object = *target.get();
  auto [it, fresh] = m_hooked.try_emplace(target.id().packed());
  Hooked& h = it->second;
  if (fresh || h.count != object.components().size()) {
    h.count = object.components().size();
    h.trigger.clear();
    h.contacts.clear();
    for (size_t i = 0; i < h.count; ++i) {
      uint32_t hooks = object.components()[i]->type().hooks;
      if (hooks & kHookTrigger) h.trigger.push_back(i);
      if (hooks & kHookContacts) h.contacts.push_back(i);
    }
  }
  return trigger ? h.trigger : h.contacts;
}

void ContactReporter::report(btCollisionDispatcher& dispatcher) {
  findTouches(dispatcher);
  m_events.clear();
  m_hooked.clear();
  auto ended = [this](const Pair& gone) {
    if (gone.a && gone.b)
      m_events.push_back({gone.trigger ? Event::Exit : Event::End, gone.a, gone.b, gone.bodyA,
                          gone.bodyB, nullptr, Vec3(0), Vec3(0)});
  };
  m_now.clear();
  size_t j = 0;
  for (size_t i = 0; i < m_touchCount; ++i) {
    const Touch& t = m_touches[i];
    while (j < m_pairs.size() &&
           (m_pairs[j].lo < t.lo || (m_pairs[j].lo == t.lo && m_pairs[j].hi < t.hi)))
      ended(m_pairs[j++]);
    bool existed = j < m_pairs.size() && m_pairs[j].lo == t.lo && m_pairs[j].hi == t.hi;
    if (existed) ++j;
    Pair s{t.lo,
           t.hi,
           t.a->owner,
           t.b->owner,
           bodyOf(t.actorA),
           bodyOf(t.actorB),
           t.actorA->kind == PhysicsActor::Kind::Trigger ||
               t.actorB->kind == PhysicsActor::Kind::Trigger};
    if (s.a && s.b) {
      if (s.trigger) {
        if (!existed)
          m_events.push_back({Event::Enter, s.a, s.b, s.bodyA, s.bodyB, nullptr, {}, {}});
      } else {
        m_events.push_back({existed ? Event::Stay : Event::Begin, s.a, s.b, s.bodyA, s.bodyB,
                            &t.points, velocityOf(t.actorA), velocityOf(t.actorB)});
      }
    }
    m_now.push_back(s);
  }
  for (; j < m_pairs.size(); ++j) ended(m_pairs[j]);
  std::swap(m_pairs, m_now);
  // Delivered once the diff is whole: a hook may change or destroy anything it names. Hooks never
  // step the world, so the touches the events point into stay as they are.
  for (const Event& e : m_events) {
    deliverSide(e, false);
    deliverSide(e, true);
  }
}

}  // namespace engine
