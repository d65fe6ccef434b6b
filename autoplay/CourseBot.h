#pragma once

#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace engine {
class Engine;
class GameObject;
class Joystick;
class JoystickButton;
class Transform;
}  // namespace engine
class CourseRoute;
class RoutePoint;

// Plays the course on screen along the route stored with it, through the on-screen joystick and
// jump button only: each frame it puts fingers on the widgets as a player would. Call frame() once
// before every engine step; it reads the game as the previous frame left it.
class CourseBot {
 public:
  enum class State { Waiting, Playing, Finished, Failed };

  // say: receives one line per event (a point reached, a fall, the finish); may be empty.
  explicit CourseBot(engine::Engine& engine, std::function<void(const std::string&)> say = {});

  void frame();

  State state() const { return m_state; }
  // Scaled seconds from the end of the first countdown to the boat (or to now, while playing).
  float playSeconds() const;
  // What the course's limit is measured against: on a timed course the seconds its clock has run
  // (it stands still through the countdown after a fall), otherwise playSeconds().
  float courseSeconds() const;
  int falls() const { return m_falls; }
  // The route point the bot is heading for, counted from 0, and its object's name.
  size_t pointIndex() const { return m_point; }
  size_t pointCount() const;
  std::string pointName() const;
  // Where that point is now; false when there is none.
  bool pointPosition(engine::Vec3& out) const;
  engine::Vec3 ballPosition() const;

  // What the course asks of a run: its time limit when timed, otherwise twice its par time.
  bool timed() const;
  float limitSeconds() const;
  // One line naming the course, the route point and where the ball is.
  std::string describe() const;

 private:
  void findCourse();
  void steer(const RoutePoint& p);
  // The fastest the ball may go now and still slow down for the points ahead.
  float speedLimit(const RoutePoint& p, float distance) const;
  void advance();
  void resume();
  void setStick(engine::Vec2 worldDirection);
  void releaseStick();
  void writeTouches();
  void log(const std::string& line) const;

  engine::Engine& m_engine;
  std::function<void(const std::string&)> m_say;
  engine::Ref<CourseRoute> m_route;
  engine::Ref<engine::GameObject> m_course;
  engine::Ref<engine::Joystick> m_stick;
  engine::Ref<engine::JoystickButton> m_jumpButton;

  State m_state = State::Waiting;
  size_t m_point = 0;
  bool m_holding = false;  // reached the point and waiting for its moving piece
  bool m_waitSeenAway = false;
  double m_goAt = -1;  // when the moment came plus the point's delay; -1 until it comes
  bool m_respawning = false;
  int m_falls = 0;
  double m_startTime = -1;
  double m_endTime = -1;
  float m_clockLeftAtEnd = -1;

  // Where the ball and the target were over the last few frames, for their flat velocities: a
  // frame without a physics step moves nothing, so one frame's difference would jitter.
  struct Sample {
    double time;
    engine::Vec3 ball, target;
  };
  std::deque<Sample> m_history;
  engine::Vec3 m_lastBall{0};
  engine::Vec3 m_segmentStart{0};

  // Fingers: the stick's offset in [-1, 1]² (none when released) and when the jump tap lifts.
  bool m_stickDown = false;
  engine::Vec2 m_stickOffset{0};
  double m_jumpUntil = -1;
};
