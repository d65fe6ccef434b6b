/*
 * Measures how well the main camera shows the route point the bot is heading for. Each call of
 * frame() takes at most one sample, has sight() classify it and counts the losses by point and by
 * cause; seenShare() and summary() turn those counts into figures.
 */
#include "autoplay/CameraCheck.h"

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Rendering.h"
#include "shell/LevelManager.h"

#include "autoplay/CourseBot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using engine::Vec3;
using engine::Vec4;

namespace {

// A surface this close in front of the point is the one it stands on, not a wall before it.
constexpr float kGrazing = 0.05f;

}  // namespace

// Tests the view volume first and casts a ray only for a point inside it. `by` is written only for
// Hidden, and may be null.
CameraCheck::Sight CameraCheck::sight(engine::Engine& engine, const engine::Camera& camera,
                                      Vec3 point, float aspect, const engine::Rigidbody* ignore,
                                      std::string* by) {
  Vec4 clip = camera.projectionMatrix(aspect) * camera.viewMatrix() * Vec4(point, 1);
  // Clip coordinates are inside the view when x, y and z lie between -w and w. The negated
  // comparison also rejects a w that is NaN.
  if (!(clip.w > 0) || std::abs(clip.x) > clip.w || std::abs(clip.y) > clip.w ||
      std::abs(clip.z) > clip.w) {
    return Sight::OutOfView;
  }
  Vec3 eye = camera.transform().position();
  engine::RaycastHit hit;
  // With the point 10 units away, a hit at 9.9 hides it, while one at 9.97 lies within kGrazing
  // and does not.
  if (engine.physics().raycast(eye, point, hit, ignore) &&
      hit.distance < glm::length(point - eye) - kGrazing) {
    if (by) *by = hit.collider ? hit.collider->gameObject().name : std::string("?");
    return Sight::Hidden;
  }
  return Sight::Seen;
}

void CameraCheck::frame() {
  LevelManager* lm = LevelManager::Instance();
  Vec3 point;
  // Frames without a running game or a point to aim for are not counted, so they do not affect the
  // shares.
  if (!lm || !lm->Is_GameStarted || m_bot.state() != CourseBot::State::Playing ||
      !m_bot.pointPosition(point)) {
    return;
  }
  engine::Camera* camera = engine::Camera::main(m_engine);
  if (!camera) return;
  // The ball is passed to the raycast as the body to ignore, so it does not count as hiding the
  // point.
  engine::Rigidbody* ball = lm->Ball ? lm->Ball->getComponent<engine::Rigidbody>() : nullptr;
  ++m_frames;
  std::string by;
  switch (sight(m_engine, *camera, point, kAspect, ball, &by)) {
    case Sight::Seen:
      return;
    case Sight::OutOfView:
      ++m_outOfView;
      by = "out of view";
      break;
    case Sight::Hidden:
      ++m_hidden;
      by = "hidden by " + by;
      break;
  }
  Lost& lost = m_lost[m_bot.pointName()];
  ++lost.frames;
  ++lost.hiders[by];
}

float CameraCheck::seenShare() const {
  // Without samples the share is 1, not a division by zero. With 200 frames, 10 out of view and 30
  // hidden, it is 160 / 200 = 0.8.
  if (m_frames == 0) return 1;
  return static_cast<float>(m_frames - m_outOfView - m_hidden) / static_cast<float>(m_frames);
}

std::string CameraCheck::summary() const {
  char line[160];
  float n = m_frames > 0 ? static_cast<float>(m_frames) : 1.0f;
  std::snprintf(line, sizeof line,
                "camera: the next route point in view in %.1f%% of %d frames (out of view %.1f%%, "
                "hidden %.1f%%)",
                100.0 * seenShare(), m_frames, 100.0 * m_outOfView / n, 100.0 * m_hidden / n);
  std::string out = line;
  auto worst = std::max_element(m_lost.begin(), m_lost.end(), [](const auto& a, const auto& b) {
    return a.second.frames < b.second.frames;
  });
  // max_element returns end() for an empty map, as when no point was ever lost.
  if (worst != m_lost.end()) {
    const auto& hiders = worst->second.hiders;
    auto most = std::max_element(hiders.begin(), hiders.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    // `most` can be dereferenced because frame() adds a hider whenever it adds a lost frame.
    out += "; most unseen on the way to " + worst->first + " (" +
           std::to_string(worst->second.frames) + " frames, mostly " + most->first + ")";
  }
  return out;
}
