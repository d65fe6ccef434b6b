#pragma once

#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <cstring>
#include <vector>

namespace engine {

class GameObject;

enum class Space { Self, World };

// Position, rotation and scale of a scene object, relative to its parent. Parents and children live
// here; the children keep their order. Game thread only.
class Transform : public Object {
 public:
  explicit Transform(GameObject& owner) : m_owner(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  ~Transform() override;

  GameObject& gameObject() const { return *m_owner; }

  Vec3 localPosition() const { return m_localPosition; }
  Quat localRotation() const { return m_localRotation; }
  Vec3 localScale() const { return m_localScale; }
  Vec3 localEulerAngles() const { return math::eulerAngles(m_localRotation); }
  void setLocalPosition(Vec3 p) {
    m_localPosition = p;
    markDirty();
  }
  void setLocalRotation(Quat q);
  void setLocalScale(Vec3 s);
  void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(math::euler(degrees)); }

  // World pose, cached until this transform or an ancestor changes. Inline: asked all the time.
  Vec3 position() const {
    if (m_worldDirty) updateWorld();
    return m_worldPosition;
  }
  Quat rotation() const {
    if (m_worldDirty) updateWorld();
    return m_worldRotation;
  }
  Vec3 lossyScale() const {
    if (m_worldDirty) updateWorld();
    return m_worldScale;
  }
  Vec3 eulerAngles() const { return math::eulerAngles(rotation()); }
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setEulerAngles(Vec3 degrees) { setRotation(math::euler(degrees)); }
  void setPositionAndRotation(Vec3 p, Quat q);

  Vec3 forward() const { return rotation() * math::kForward; }
  Vec3 right() const { return rotation() * math::kRight; }
  Vec3 up() const { return rotation() * math::kUp; }

  void translate(Vec3 delta, Space space = Space::Self) {
    // Moving platforms slide in world space under unturned holders every frame: the same sums as
    // the general path, without its calls.
    if (space == Space::World && m_parent && m_parent->passesThrough()) {
      Vec3 local = (position() + delta) - m_parent->m_worldPosition;
      setLocalPosition(local);
      // The rest of the cached pose still holds (position() refreshed it): the world position is
      // the very sum the cache would make, so the next reader need not rebuild it.
      m_worldPosition = m_parent->m_worldPosition + local;
      m_worldDirty = false;
      return;
    }
    move(delta, space);
  }
  void rotate(Vec3 eulerDegrees, Space space = Space::Self) {
    // Scripts turn by a zero rate every frame. An unturned transform under a parent that hands
    // poses through would write back exactly what it holds: nothing changes, nothing is written.
    if (std::memcmp(&eulerDegrees, &kNoAngles, sizeof eulerDegrees) == 0 &&
        unturned(m_localRotation) &&
        (space == Space::Self || !m_parent || m_parent->passesThrough()))
      return;
    turn(eulerDegrees, space);
  }
  // Turns +Z towards the point, keeping +Y as near to `up` as possible.
  void lookAt(Vec3 worldPoint, Vec3 up = math::kUp);

  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const {
    return passesThrough() ? world - m_worldPosition : inverseTransformTurned(world);
  }
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }
  Mat4 localToWorldMatrix() const;

  Transform* parent() const { return m_parent; }
  // Re-parents; with worldPositionStays the world pose is kept, else the local one.
  void setParent(Transform* parent, bool worldPositionStays = true);
  void detachChildren();
  Transform* root();
  size_t childCount() const { return m_children.size(); }
  Transform* child(size_t i) const { return i < m_children.size() ? m_children[i] : nullptr; }
  const std::vector<Transform*>& children() const { return m_children; }
  size_t siblingIndex() const;
  bool isChildOf(const Transform& other) const;  // true for itself too

  // Changes whenever this transform's world pose may have changed (its own or an ancestor's
  // change).
  uint64_t changeStamp() const { return m_changeStamp; }
  // The newest stamp handed out to any transform: unchanged means no transform anywhere changed.
  static uint64_t latestStamp() { return s_latestStamp; }

 private:
  // Neither turned nor scaled (a course's holder objects): children's poses pass through it by
  // adding its position, the same values the full arithmetic gives.
  bool passesThrough() const {
    if (m_worldDirty) updateWorld();
    return m_passesThrough;
  }
  // By bits: two integer compares where float equality needs a NaN check per component. A
  // negative zero takes the general path, which gives the same values.
  static bool unturned(const Quat& q) { return std::memcmp(&q, &kUnturned, sizeof q) == 0; }
  static bool unscaled(const Vec3& s) { return std::memcmp(&s, &kUnscaled, sizeof s) == 0; }
  static inline const Quat kUnturned{1, 0, 0, 0};
  static inline const Vec3 kUnscaled{1, 1, 1};
  static inline const Vec3 kNoAngles{0, 0, 0};
  void turn(Vec3 eulerDegrees, Space space);
  void move(Vec3 delta, Space space);
  Vec3 inverseTransformTurned(Vec3 world) const;
  void markDirty() {
    m_worldDirty = true;
    m_changeStamp = ++s_latestStamp;
    for (Transform* c : m_children) c->markDirtyBelow(m_changeStamp);
  }
  void markDirtyBelow(uint64_t stamp);
  static inline uint64_t s_latestStamp = 0;
  void updateWorld() const;

  // What a frame reads of a transform sits together at the front: stamp, cache state and the
  // world pose.
  Transform* m_parent = nullptr;
  uint64_t m_changeStamp = 0;
  mutable bool m_worldDirty = true;
  mutable bool m_passesThrough = true;  // of the world pose cached below
  mutable Vec3 m_worldPosition{0};
  mutable Quat m_worldRotation{1, 0, 0, 0};
  mutable Vec3 m_worldScale{1};
  Vec3 m_localPosition{0};
  Quat m_localRotation{1, 0, 0, 0};
  Vec3 m_localScale{1};
  GameObject* m_owner;
  std::vector<Transform*> m_children;
};

}  // namespace engine
