/*
 * Turns camera settings into matrices, converts between screen pixels and world points, simulates
 * particles and registers component fields by name. The camera conversions share one convention:
 * left-handed space, screen origin at the bottom left, z as depth along the view. Particle
 * emission runs on a debt: play() loads it with the burst, onUpdate() adds rate times frame time
 * and spends one unit for each particle spawned.
 */
#include "platform/render/Rendering.h"

#include "platform/engine/Engine.h"
#include "platform/input/Input.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace engine {

// A tagged object whose camera is missing or disabled does not end the search. Callers must expect
// nullptr when no camera qualifies.
Camera* Camera::main(const Engine& engine) {
  for (auto& o : engine.objects()) {
    if (o->isDestroyPending() || !o->activeInHierarchy() || o->tag != "MainCamera") continue;
    if (Camera* c = o->getComponent<Camera>(); c && c->enabled()) return c;
  }
  return nullptr;
}

Mat4 Camera::viewMatrix() const {
  const Transform& t = transform();
  Vec3 eye = t.position();
  return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

Mat4 Camera::projectionMatrix(float aspect) const {
  if (orthographic) {
    float h = orthographicSize;
    float w = h * aspect;
    // With orthographicSize 5 and aspect 1.6 the view spans -8 to 8 across and -5 to 5 up.
    return glm::orthoLH_NO(-w, w, -h, h, nearClip, farClip);
  }
  return glm::perspectiveLH_NO(fieldOfView * math::kDeg2Rad, aspect, nearClip, farClip);
}

namespace {
Vec2 screenSize(const Component& c) {
  const Input& in = const_cast<Component&>(c).engine().input();
  return Vec2(static_cast<float>(in.screenWidth()), static_cast<float>(in.screenHeight()));
}
}  // namespace

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  Vec2 size = screenSize(*this);
  float aspect = size.y > 0 ? size.x / size.y : 1;
  Vec2 ndc(screen.x / size.x * 2 - 1, screen.y / size.y * 2 - 1);
  const Transform& t = transform();
  if (orthographic) {
    float h = orthographicSize;
    return t.position() + t.right() * (ndc.x * h * aspect) + t.up() * (ndc.y * h) +
           t.forward() * screen.z;
  }
  float tanHalf = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
  // Left unnormalized: its part along forward is 1, so scaling by screen.z gives depth along the
  // view, not distance from the eye.
  Vec3 dir = t.forward() + t.right() * (ndc.x * tanHalf * aspect) + t.up() * (ndc.y * tanHalf);
  return t.position() + dir * screen.z;
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  Vec2 size = screenSize(*this);
  float aspect = size.y > 0 ? size.x / size.y : 1;
  Vec4 clip = projectionMatrix(aspect) * viewMatrix() * Vec4(world, 1);
  // Undoing the camera's rotation gives depth in world units, negative behind the camera, matching
  // the z that screenToWorldPoint() takes.
  Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  // In perspective, w is 0 for a point in the camera's own plane, where the divide below has no
  // answer.
  if (clip.w == 0) return Vec3(0, 0, local.z);
  Vec2 ndc(clip.x / clip.w, clip.y / clip.w);
  return Vec3((ndc.x + 1) * 0.5f * size.x, (ndc.y + 1) * 0.5f * size.y, local.z);
}

Ray Camera::screenPointToRay(Vec2 screen) const {
  // Joining two depths of the same pixel serves both projections; the ray starts on the near
  // plane, not at the eye.
  Vec3 nearPoint = screenToWorldPoint(Vec3(screen, nearClip));
  Vec3 farPoint = screenToWorldPoint(Vec3(screen, farClip));
  return Ray{nearPoint, math::normalizedOrZero(farPoint - nearPoint)};
}

// ---- particles ----

namespace {
float nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // The upper 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
  return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}
}  // namespace

void ParticleSystem::play() {
  m_playing = true;
  m_elapsed = 0;
  // The burst appears in the next onUpdate(), not here. Particles still alive from an earlier
  // play() stay.
  m_emitDebt = static_cast<float>(burst);
  m_rng = seed ? static_cast<uint32_t>(seed) : 1u;
}

void ParticleSystem::stop() { m_playing = false; }

void ParticleSystem::onEnable() {
  if (playOnAwake) play();
}

void ParticleSystem::onUpdate() {
  float dt = engine().time().deltaTime();
  for (Particle& p : m_particles) {
    p.age += dt;
    p.velocity.y -= 9.81f * gravity * dt;
    p.position += p.velocity * dt;
  }
  // Ageing and removal come before the m_playing check, so particles already out finish their
  // lives after stop().
  std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!m_playing) return;
  m_elapsed += dt;
  // At the particle cap the debt would pile up and burst out later; keep at most one frame's worth.
  m_emitDebt =
      std::min(m_emitDebt + rate * dt, std::max(1.0f, rate * dt) + static_cast<float>(burst));
  Vec3 origin = transform().position();
  Vec3 up = transform().up();
  while (m_emitDebt >= 1.0f && m_particles.size() < 2000) {
    m_emitDebt -= 1.0f;
    Vec3 dir(nextRandom(m_rng) * 2 - 1, 0, nextRandom(m_rng) * 2 - 1);
    // Up weighs 1.5 against a sideways part of at most about 1.41, so particles leave within
    // roughly 43 degrees of the object's up.
    dir = math::normalizedOrZero(up * 1.5f + transform().rotation() * dir);
    float s = speed * (0.6f + 0.4f * nextRandom(m_rng));
    m_particles.push_back({origin, dir * s, 0, lifetime * (0.7f + 0.3f * nextRandom(m_rng))});
  }
  // Tested after emission, so the frame that reaches duration still emits. A looping system does
  // not repeat its burst; only play() adds it.
  if (!loop && m_elapsed >= duration) m_playing = false;
}

void Camera::bindType([[maybe_unused]] engine::TypeBuilder<Camera>& t) {
  t.field("fieldOfView", &Camera::fieldOfView);
  t.field("orthographic", &Camera::orthographic);
  t.field("orthographicSize", &Camera::orthographicSize);
  t.field("nearClip", &Camera::nearClip);
  t.field("farClip", &Camera::farClip);
  t.field("background", &Camera::background);
  t.field("depth", &Camera::depth);
}

void MeshRenderer::bindType([[maybe_unused]] engine::TypeBuilder<MeshRenderer>& t) {
  t.field("mesh", &MeshRenderer::mesh);
  t.field("materials", &MeshRenderer::materials);
  t.field("castShadows", &MeshRenderer::castShadows);
}

void Light::bindType([[maybe_unused]] engine::TypeBuilder<Light>& t) {
  // The labels stand in the order of Kind's enumerators; keep the two lists in step.
  t.enumField("kind", &Light::kind, {"Directional", "Point"});
  t.field("color", &Light::color);
  t.field("intensity", &Light::intensity);
  t.field("range", &Light::range);
}

void ParticleSystem::bindType([[maybe_unused]] engine::TypeBuilder<ParticleSystem>& t) {
  t.field("playOnAwake", &ParticleSystem::playOnAwake);
  t.field("loop", &ParticleSystem::loop);
  t.field("duration", &ParticleSystem::duration);
  t.field("rate", &ParticleSystem::rate);
  t.field("burst", &ParticleSystem::burst);
  t.field("lifetime", &ParticleSystem::lifetime);
  t.field("speed", &ParticleSystem::speed);
  t.field("size", &ParticleSystem::size);
  t.field("gravity", &ParticleSystem::gravity);
  t.field("color", &ParticleSystem::color);
  t.field("colorEnd", &ParticleSystem::colorEnd);
  t.field("seed", &ParticleSystem::seed);
  t.op("Play", &ParticleSystem::play);
  t.op("Stop", &ParticleSystem::stop);
}

}  // namespace engine
