#include "platform/physics/ContactReporter.h"

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsActor.h"

#include <algorithm>

namespace engine {
namespace {

// Points of one collider pair found in this step's manifolds.
struct Touch {
  uint64_t lo = 0, hi = 0;
  Collider::Shape* a = nullptr;  // the lower serial
  Collider::Shape* b = nullptr;
  PhysicsActor* actorA = nullptr;
  PhysicsActor* actorB = nullptr;
  std::vector<ContactPoint> points;  // normals towards a
};

struct Event {
  enum Type { Begin, Stay, End, Enter, Exit } type;
  Ref<Collider> a, b;
  Ref<Rigidbody> bodyA, bodyB;
  std::vector<ContactPoint> points;  // normals towards a
  Vec3 velocityA{0}, velocityB{0};
};

// The pairs touching now, one per collider pair, sorted by serials.
std::vector<Touch> touchesOf(btCollisionDispatcher& dispatcher) {
  std::vector<Touch> touches;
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
  return merged;
}

Ref<Rigidbody> bodyOf(const PhysicsActor* a) {
  return a->kind == PhysicsActor::Kind::Static ? Ref<Rigidbody>() : a->rigidbody;
}

// A body's velocity before the step (a trigger's is that of the body it moves with).
Vec3 velocityOf(const PhysicsActor* a) {
  const PhysicsActor* b = a->kind == PhysicsActor::Kind::Trigger ? a->follow : a;
  if (!b || !b->rigid) return Vec3(0);
  return b->dynamic() ? b->velocityBefore : vec(b->rigid->getLinearVelocity());
}

// One side of an event: the components on `self`'s object, then those on the object of the body it
// moves with. `flip` turns the event around, so b is self and a the other.
void deliverSide(const Event& e, bool flip) {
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
  Collision collision;
  if (!trigger) {
    collision.contacts = e.points;
    if (flip) {
      for (ContactPoint& p : collision.contacts) p.normal = -p.normal;
    }
    collision.relativeVelocity = flip ? e.velocityA - e.velocityB : e.velocityB - e.velocityA;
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
      switch (e.type) {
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
          if (e.type == Event::Begin)
            c->onContactBegin(collision);
          else if (e.type == Event::Stay)
            c->onContactStay(collision);
          else
            c->onContactEnd(collision);
      }
    }
  }
}

}  // namespace

void ContactReporter::report(btCollisionDispatcher& dispatcher) {
  std::vector<Touch> touches = touchesOf(dispatcher);
  std::vector<Event> events;
  auto ended = [&events](const Pair& gone) {
    if (gone.a && gone.b)
      events.push_back({gone.trigger ? Event::Exit : Event::End,
                        gone.a,
                        gone.b,
                        gone.bodyA,
                        gone.bodyB,
                        {},
                        Vec3(0),
                        Vec3(0)});
  };
  std::vector<Pair> now;
  now.reserve(touches.size());
  size_t j = 0;
  for (Touch& t : touches) {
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
        if (!existed) events.push_back({Event::Enter, s.a, s.b, s.bodyA, s.bodyB, {}, {}, {}});
      } else {
        events.push_back({existed ? Event::Stay : Event::Begin, s.a, s.b, s.bodyA, s.bodyB,
                          std::move(t.points), velocityOf(t.actorA), velocityOf(t.actorB)});
      }
    }
    now.push_back(std::move(s));
  }
  for (; j < m_pairs.size(); ++j) ended(m_pairs[j]);
  m_pairs = std::move(now);
  // Delivered once the diff is whole: a hook may change or destroy anything it names.
  for (const Event& e : events) {
    deliverSide(e, false);
    deliverSide(e, true);
  }
}

}  // namespace engine
