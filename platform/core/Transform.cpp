/*
 * Works out world poses from local ones on demand. Setters store local values and call markDirty,
 * which flags and stamps the whole subtree; the next read runs updateWorld, which brings the
 * parent up to date first and then combines its pose with the local one. World-space setters
 * convert into the parent's space before storing, so the world pose is just a cache. setParent
 * keeps the links on both sides in step.
 */
#include "platform/core/Transform.h"

#include "platform/core/GameObject.h"

#include <algorithm>

namespace engine {

// Detaching from a parent calls the owner's onParentChanged, so m_owner must still be usable here.
Transform::~Transform() {
  setParent(nullptr, false);
  for (Transform* c : m_children) c->m_parent = nullptr;
}

// Goes on below children that are already dirty: their stamps must still move, or a reader
// comparing changeStamp would miss this change.
void Transform::markDirtyBelow(uint64_t stamp) {
  m_worldDirty = true;
  m_changeStamp = stamp;
  for (Transform* c : m_children) c->markDirtyBelow(stamp);
}

void Transform::updateWorld() const {
  if (!m_worldDirty) return;
  if (m_parent) {
    const Transform& p = *m_parent;
    if (p.passesThrough()) {
      bool still = unturned(m_localRotation);
      m_worldScale = m_localScale;
      m_worldRotation = still ? kUnturned : glm::normalize(m_localRotation);
      m_worldPosition = p.m_worldPosition + m_localPosition;
      m_passesThrough = still && unscaled(m_localScale);
      m_worldDirty = false;
      return;
    }
    // passesThrough() above has already refreshed the parent, so its cached fields can be read
    // directly. An unturned parent at x = 1 with scale 2 puts a local x of 3 at 1 + 2 * 3 = 7.
    m_worldScale = m_parent->m_worldScale * m_localScale;
    m_worldRotation = glm::normalize(m_parent->m_worldRotation * m_localRotation);
    m_worldPosition = m_parent->m_worldPosition +
                      m_parent->m_worldRotation * (m_parent->m_worldScale * m_localPosition);
  } else {
    m_worldScale = m_localScale;
    m_worldRotation = m_localRotation;
    m_worldPosition = m_localPosition;
  }
  m_passesThrough = unturned(m_worldRotation) && unscaled(m_worldScale);
  m_worldDirty = false;
}

void Transform::setLocalRotation(Quat q) {
  m_localRotation = glm::normalize(q);
  markDirty();
}
void Transform::setLocalScale(Vec3 s) {
  m_localScale = s;
  markDirty();
}

void Transform::setPosition(Vec3 p) {
  setLocalPosition(m_parent ? m_parent->inverseTransformPoint(p) : p);
}

void Transform::setRotation(Quat q) {
  setLocalRotation(m_parent ? glm::inverse(m_parent->rotation()) * q : q);
}

// Stores both parts before a single markDirty, so the subtree is walked and stamped once.
void Transform::setPositionAndRotation(Vec3 p, Quat q) {
  if (m_parent) {
    m_localPosition = m_parent->inverseTransformPoint(p);
    m_localRotation = glm::normalize(glm::inverse(m_parent->rotation()) * q);
  } else {
    m_localPosition = p;
    m_localRotation = glm::normalize(q);
  }
  markDirty();
}

void Transform::move(Vec3 delta, Space space) {
  if (space == Space::World) {
    setPosition(position() + delta);
  } else {
    setPosition(position() + rotation() * delta);
  }
}

void Transform::turn(Vec3 eulerDegrees, Space space) {
  // A zero turn is the identity exactly: skip the three sine-cosine pairs, keep the same write.
  if (eulerDegrees == Vec3(0)) {
    if (space == Space::Self)
      setLocalRotation(m_localRotation);
    else
      setRotation(rotation());
    return;
  }
  Quat q = math::euler(eulerDegrees);
  // A right-hand factor turns about the transform's own axes, a left-hand one about the world's.
  if (space == Space::Self) {
    setLocalRotation(m_localRotation * q);
  } else {
    setRotation(q * rotation());
  }
}

void Transform::lookAt(Vec3 worldPoint, Vec3 up) {
  Vec3 dir = worldPoint - position();
  if (glm::length(dir) < 1e-6f) return;
  setRotation(math::lookRotation(dir, up));
}

Vec3 Transform::transformPoint(Vec3 local) const {
  updateWorld();
  return m_worldPosition + m_worldRotation * (m_worldScale * local);
}

// Undoes transformPoint in reverse: position, then rotation, then scale. An axis of zero scale
// gives 0 instead of dividing.
Vec3 Transform::inverseTransformTurned(Vec3 world) const {
  updateWorld();
  Vec3 local = glm::inverse(m_worldRotation) * (world - m_worldPosition);
  auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return Vec3(safeDiv(local.x, m_worldScale.x), safeDiv(local.y, m_worldScale.y),
              safeDiv(local.z, m_worldScale.z));
}

Mat4 Transform::localToWorldMatrix() const {
  updateWorld();
  Mat4 m = glm::mat4_cast(m_worldRotation);
  m[0] *= m_worldScale.x;
  m[1] *= m_worldScale.y;
  m[2] *= m_worldScale.z;
  m[3] = Vec4(m_worldPosition, 1.0f);
  return m;
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
  if (parent == m_parent) return;
  if (parent && parent->isChildOf(*this)) return;  // would make a cycle
  Vec3 worldPos{0};
  Quat worldRot{1, 0, 0, 0};
  Vec3 worldScale{1};
  // Read the world pose while the old parent is still linked; later it would be computed from the
  // new one.
  if (worldPositionStays) {
    worldPos = position();
    worldRot = rotation();
    worldScale = lossyScale();
  }
  if (m_parent) {
    auto& siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  m_parent = parent;
  if (parent) parent->m_children.push_back(this);
  markDirty();
  if (worldPositionStays) {
    // Keeps the size too: a ball hung under a flat, wide platform must stay round.
    if (parent) {
      Vec3 ps = parent->lossyScale();
      // World scale 1 under a parent scale of 4 becomes 0.25; a zero parent scale leaves the world
      // value as the local one.
      auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
      m_localScale = Vec3(safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y),
                          safeDiv(worldScale.z, ps.z));
    } else {
      m_localScale = worldScale;
    }
    // The markDirty in here also covers m_localScale, written directly above.
    setPositionAndRotation(worldPos, worldRot);
  }
  m_owner->onParentChanged();
}

// Each setParent removes the child from m_children, so this takes the last one until none is left
// rather than iterate.
void Transform::detachChildren() {
  while (!m_children.empty()) m_children.back()->setParent(nullptr, true);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->m_parent) t = t->m_parent;
  return t;
}

size_t Transform::siblingIndex() const {
  if (!m_parent) return 0;
  auto& s = m_parent->m_children;
  return static_cast<size_t>(std::find(s.begin(), s.end(), this) - s.begin());
}

bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->m_parent) {
    if (t == &other) return true;
  }
  return false;
}

}  // namespace engine
