#pragma once

#include "platform/core/Math.h"

#include <map>
#include <string>

namespace engine {
class Camera;
class Engine;
class Rigidbody;
}  // namespace engine
class CourseBot;

// Watches, frame by frame while the bot has control of the ball, whether the route point it heads
// for can be seen: inside the main camera's view at the usual 16:9 and not behind anything solid
// (the ball itself aside). Call frame() after each engine step, once the cameras have moved.
class CameraCheck {
 public:
  enum class Sight { Seen, OutOfView, Hidden };

  CameraCheck(engine::Engine& engine, const CourseBot& bot) : m_engine(engine), m_bot(bot) {}

  void frame();

  int frames() const { return m_frames; }
  int outOfView() const { return m_outOfView; }
  int hidden() const { return m_hidden; }
  // Share of the frames watched in which the point was seen; 1 before any.
  float seenShare() const;
  // "camera: the next route point in view in 97.1% of 1493 frames (out of view 2.3%, hidden 0.6%)",
  // and where it was lost most: "; most unseen on the way to R05 (40 frames, hidden by Pillar2)".
  std::string summary() const;

  // One view of one point: the frustum at `aspect`, then a ray from the camera to the point.
  // `by` receives the name of what hid it, when something did.
  static Sight sight(engine::Engine& engine, const engine::Camera& camera, engine::Vec3 point,
                     float aspect, const engine::Rigidbody* ignore, std::string* by = nullptr);

  static constexpr float kAspect = 16.0f / 9.0f;

 private:
  engine::Engine& m_engine;
  const CourseBot& m_bot;
  int m_frames = 0;
  int m_outOfView = 0;
  int m_hidden = 0;
  struct Lost {
    int frames = 0;
    std::map<std::string, int> hiders;
  };
  std::map<std::string, Lost> m_lost;  // by route point
};
