/*
 * Casts a ray down from the ball's drawn position each frame and lays this object on the surface
 * it hits. The gap below the ball then sets size through scaleAt and darkness through opacityAt.
 * onCreate must have found a renderer, or the frame update does nothing.
 */
#include "gameplay/BallShadow.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Rendering.h"

#include <algorithm>

using engine::Vec3;
namespace math = engine::math;

namespace {

// Lifted off the surface so it does not flicker in and out of it.
constexpr float kLift = 0.03f;

}  // namespace

void BallShadow::onCreate() {
  m_renderer = getComponent<engine::MeshRenderer>();
  if (!m_renderer) {
    engine::Log::write("BallShadow on " + gameObject().name + ": no MeshRenderer to draw with");
    return;
  }
  if (auto m = m_renderer->material()) {
    // Fading writes to the colour, so a private copy keeps other users of the material unchanged.
    m_material = std::make_shared<engine::Material>(*m);
    m_renderer->setMaterial(m_material);
  }
}

// With the defaults the scale is 0.1 at height 0 and 0.05 from 6 m up. A maxHeight of 0 or less
// counts as fully faded, which avoids dividing by it.
float BallShadow::scaleAt(float height) const {
  float t = maxHeight > 0 ? math::clamp01(height / maxHeight) : 1.0f;
  return 2 * radius * (1 - 0.5f * t) / planeSize;
}

float BallShadow::opacityAt(float height) const {
  float t = maxHeight > 0 ? math::clamp01(height / maxHeight) : 1.0f;
  return opacity * (1 - t);
}

void BallShadow::onLateUpdate() {
  engine::MeshRenderer* r = m_renderer.get();
  engine::Transform* t = target.get();
  if (!r) return;
  bool shown = t && t->gameObject().activeInHierarchy();
  engine::RaycastHit hit;
  Vec3 centre(0);
  float height = 0;
  if (shown) {
    auto* body = t->gameObject().getComponent<engine::Rigidbody>();
    centre = t->position();
    // Where the ball is drawn, between its last two physics poses.
    engine::Quat turn;
    if (body) body->renderPose(engine().time().physicsAlpha(), centre, turn);
    shown = engine().physics().raycast(centre, centre - Vec3(0, maxHeight + radius, 0), hit, body);
    // The ray starts at the ball's centre, so the radius is taken off: a hit at 2.5 m with radius
    // 0.5 is a height of 2 m.
    height = shown ? std::max(0.0f, hit.distance - radius) : 0.0f;
    // With the defaults this hides the shadow from about 5.88 m up.
    shown = shown && opacityAt(height) > 0.01f;
  }
  // Set before the early return, so a shadow from the previous frame does not stay visible.
  r->setEnabled(shown);
  if (!shown) return;
  engine::Transform& self = transform();
  self.setPositionAndRotation(hit.point + hit.normal * kLift,
                              math::fromToRotation(math::kUp, hit.normal));
  float s = scaleAt(height);
  self.setLocalScale(Vec3(s, 1, s));
  if (m_material) m_material->color.a = opacityAt(height);
}

void BallShadow::bindType([[maybe_unused]] engine::TypeBuilder<BallShadow>& t) {
  t.field("target", &BallShadow::target);
  t.field("radius", &BallShadow::radius);
  t.field("opacity", &BallShadow::opacity);
  t.field("maxHeight", &BallShadow::maxHeight);
  t.field("planeSize", &BallShadow::planeSize);
}
