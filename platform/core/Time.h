#pragma once

#include <cstdint>

namespace engine {

// The engine's clocks. Scaled time stops while the time scale is 0; real time never stops.
class Time {
 public:
  static constexpr float kFixedDeltaTime = 0.02f;  // physics at 50 Hz of scaled time
  static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;
  static constexpr float kMaximumTimeScale = 100.0f;

  // Scaled duration of this frame; inside a physics step, the physics step.
  float deltaTime() const { return m_inFixedStep ? kFixedDeltaTime : m_deltaTime; }
  float unscaledDeltaTime() const { return m_unscaledDeltaTime; }
  float fixedDeltaTime() const { return kFixedDeltaTime; }
  // Scaled seconds since start, at the start of this frame.
  double time() const { return m_time; }
  double realtimeSinceStartup() const { return m_realTime; }
  float timeScale() const { return m_timeScale; }
  // 0 to kMaximumTimeScale; NaN reads as 0. Bounded so one frame's physics steps stay countable.
  void setTimeScale(float scale) {
    m_timeScale = !(scale > 0) ? 0 : scale > kMaximumTimeScale ? kMaximumTimeScale : scale;
  }
  uint64_t frameCount() const { return m_frame; }
  bool inFixedStep() const { return m_inFixedStep; }
  // How far the frame lies between the last two physics steps (0..1), for drawing.
  float physicsAlpha() const { return m_physicsAlpha; }

 private:
  friend class Engine;
  friend class World;
  float m_deltaTime = 0;
  float m_unscaledDeltaTime = 0;
  double m_time = 0;
  double m_realTime = 0;
  double m_fixedAccumulator = 0;
  float m_timeScale = 1;
  uint64_t m_frame = 0;
  bool m_inFixedStep = false;
  float m_physicsAlpha = 0;
};

}  // namespace engine
