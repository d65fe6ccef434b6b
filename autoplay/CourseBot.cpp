#include "autoplay/CourseBot.h"

#include "gameplay/Ball1.h"
#include "gameplay/CheckPointController.h"
#include "gameplay/CourseRoute.h"
#include "gameplay/Level_Settings.h"
#include "gameplay/RoutePoint.h"
#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Rendering.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/Ui.h"
#include "shell/LevelManager.h"

#include <cmath>
#include <cstdio>
#include <vector>

using engine::Vec2;
using engine::Vec3;

namespace {

// Finger ids of the two thumbs.
constexpr int kStickFinger = 1;
constexpr int kJumpFinger = 2;
// A tap on the jump button, as short as a thumb makes it; timed, not counted in frames, as the
// hop grows with the physics steps that see the button down.
constexpr double kJumpTapSeconds = 0.05;
// How far the stick is pushed: well past its dead zone, short of the rim.
constexpr float kStickPush = 0.8f;
// A velocity error smaller than this leaves the stick alone; the ball brakes itself meanwhile.
constexpr float kSpeedSlack = 0.3f;
// How far ahead along the line between two points the ball is aimed, and how far off that line
// it may wander before it heads for the point directly.
constexpr float kLookAhead = 1.2f;
constexpr float kOffLine = 2.5f;
// Deceleration assumed when slowing for the points ahead, metres per second squared, and how many
// points ahead are looked at.
constexpr float kBraking = 4.0f;
constexpr size_t kPlanAhead = 4;
// The span over which velocities are measured.
constexpr double kVelocityWindow = 0.08;

Vec2 flat(Vec3 v) { return Vec2(v.x, v.z); }

std::string format(const char* fmt, double a, double b = 0, double c = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

std::string where(Vec3 p) { return format("(%.1f, %.1f, %.1f)", p.x, p.y, p.z); }

Ball1* ballOf(const LevelManager& lm) { return lm.Ball ? lm.Ball->getComponent<Ball1>() : nullptr; }

}  // namespace

CourseBot::CourseBot(engine::Engine& engine, std::function<void(const std::string&)> say)
    : m_engine(engine), m_say(std::move(say)) {}

void CourseBot::log(const std::string& line) const {
  if (m_say) m_say("autoplay: " + line);
}

void CourseBot::findCourse() {
  m_route = m_engine.findObjectOfType<CourseRoute>();
  m_course = nullptr;
  if (CourseRoute* r = m_route.get()) {
    // The route sits on the course or on a child of it; the course is the level object.
    engine::Transform* t = &r->transform();
    while (t->parent() && !t->gameObject().getComponent<Level_Settings>()) t = t->parent();
    m_course = t->gameObject();
  }
  m_stick = m_engine.findObjectOfType<engine::Joystick>();
  m_jumpButton = nullptr;
  for (engine::JoystickButton* b : m_engine.findObjectsOfType<engine::JoystickButton>()) {
    if (b->buttonName == "Jump") m_jumpButton = b;
  }
}

size_t CourseBot::pointCount() const {
  CourseRoute* r = m_route.get();
  return r ? r->points.size() : 0;
}

std::string CourseBot::pointName() const {
  CourseRoute* r = m_route.get();
  if (!r || m_point >= r->points.size() || !r->points[m_point]) return "none";
  return r->points[m_point]->gameObject().name;
}

Vec3 CourseBot::ballPosition() const {
  LevelManager* lm = LevelManager::Instance();
  return lm && lm->Ball ? lm->Ball->transform().position() : Vec3(0);
}

float CourseBot::playSeconds() const {
  if (m_startTime < 0) return 0;
  double end = m_endTime >= 0 ? m_endTime : m_engine.time().time();
  return static_cast<float>(end - m_startTime);
}

float CourseBot::courseSeconds() const {
  LevelManager* lm = LevelManager::Instance();
  if (!timed() || !lm) return playSeconds();
  float left = m_clockLeftAtEnd >= 0 ? m_clockLeftAtEnd : lm->minutes * 59 + lm->seconds;
  return limitSeconds() - left;
}

bool CourseBot::timed() const {
  LevelManager* lm = LevelManager::Instance();
  return lm && lm->LevelSettings && (lm->LevelSettings->is_TimeBased || lm->AllTimeBased);
}

float CourseBot::limitSeconds() const {
  LevelManager* lm = LevelManager::Instance();
  if (timed()) {
    // Every minute after the first restarts at 59, so M:S lasts M * 59 + S seconds.
    return lm->LevelSettings->Total_minutes * 59 + lm->LevelSettings->Total_seconds;
  }
  CourseRoute* r = m_route.get();
  return 2 * (r ? r->parSeconds : 0);
}

std::string CourseBot::describe() const {
  std::string course = m_course ? m_course->name : std::string("no course");
  return course + ", route point " + std::to_string(m_point) + " of " +
         std::to_string(pointCount()) + " (" + pointName() + "), ball at " + where(ballPosition());
}

void CourseBot::frame() {
  LevelManager* lm = LevelManager::Instance();
  if (!lm || !lm->Ball || m_state == State::Finished || m_state == State::Failed) {
    releaseStick();
    writeTouches();
    return;
  }
  Ball1* ball = ballOf(*lm);
  double now = m_engine.time().time();

  if (ball && ball->LevelCom) {
    m_state = State::Finished;
    m_endTime = now;
    m_clockLeftAtEnd = lm->minutes * 59 + lm->seconds;
    log(format("reached the boat after %.1f s with %.0f falls", playSeconds(), m_falls));
  } else if (lm->Panel_LevelFailed && lm->Panel_LevelFailed->activeInHierarchy()) {
    m_state = State::Failed;
    m_endTime = now;
    log("the course was lost at " + describe());
  }
  if (m_state == State::Finished || m_state == State::Failed) {
    releaseStick();
    writeTouches();
    return;
  }

  if (ball && ball->isRespawning && !m_respawning) {
    m_respawning = true;
    ++m_falls;
    log("fell at " + where(m_lastBall) + " on the way to point " + std::to_string(m_point) + " (" +
        pointName() + ")");
  }
  if (!lm->Is_GameStarted) {
    releaseStick();
    m_history.clear();
    writeTouches();
    return;
  }
  if (m_respawning) {
    m_respawning = false;
    resume();
  }
  if (m_startTime < 0) {
    // The level set-up has shown the course being played by now.
    findCourse();
    m_startTime = now;
    m_state = State::Playing;
    m_segmentStart = ballPosition();
    log(std::string(m_course ? m_course->name : "the course") + ": go, " +
        std::to_string(pointCount()) + " route points, limit " + format("%.0f s", limitSeconds()) +
        (timed() ? " (timed)" : " (twice par)"));
  }

  CourseRoute* route = m_route.get();
  if (!route || route->points.empty()) {
    releaseStick();
    writeTouches();
    return;
  }
  const RoutePoint* p = m_point < route->points.size() ? route->points[m_point].get() : nullptr;
  if (!p) {
    releaseStick();
  } else {
    steer(*p);
  }
  m_lastBall = ballPosition();
  writeTouches();
}

void CourseBot::steer(const RoutePoint& p) {
  Vec3 ball = ballPosition();
  Vec3 target = p.transform().position();
  // Positions are as of the last physics step, which may lie a little before this frame.
  double now =
      m_engine.time().time() - m_engine.time().physicsAlpha() * m_engine.time().fixedDeltaTime();
  if (m_history.empty() || now > m_history.back().time + 1e-6)
    m_history.push_back({now, ball, target});
  while (m_history.size() > 2 && m_history[1].time <= now - kVelocityWindow) m_history.pop_front();
  Vec2 velocity(0), targetVelocity(0);
  if (double span = now - m_history.front().time; span > 1e-4) {
    velocity = flat(ball - m_history.front().ball) / static_cast<float>(span);
    targetVelocity = flat(target - m_history.front().target) / static_cast<float>(span);
  }

  Vec2 toTarget = flat(target) - flat(ball);
  float distance = glm::length(toTarget);
  if (!m_holding) {
    bool reached = distance <= p.radius;
    // Overshot: past the end of the line from the last point, close enough to it sideways.
    Vec2 line = flat(target) - flat(m_segmentStart);
    float length2 = glm::dot(line, line);
    if (!reached && length2 > 0.01f) {
      Vec2 fromStart = flat(ball) - flat(m_segmentStart);
      float along = glm::dot(fromStart, line) / length2;
      float aside = std::abs(line.x * fromStart.y - line.y * fromStart.x) / std::sqrt(length2);
      reached = along >= 1 && aside <= std::max(p.radius, 1.0f);
    }
    if (reached) {
      if (p.jump) m_jumpUntil = m_engine.time().time() + kJumpTapSeconds;
      if (p.waitFor && p.waitAt) {
        m_holding = true;
        m_waitSeenAway = false;
        m_goAt = -1;
        log("waiting at " + p.gameObject().name);
      } else {
        advance();
        return;
      }
    }
  }

  Vec2 wanted;
  if (m_holding) {
    // Go when the piece arrives, not while it is leaving: the moment must be seen begin.
    bool released = false;
    if (p.waitFor && p.waitAt) {
      bool there = glm::length(p.waitFor->position() - p.waitAt->position()) <= p.waitWithin;
      if (!there) m_waitSeenAway = true;
      double clock = m_engine.time().time();
      if (there && m_waitSeenAway && m_goAt < 0) m_goAt = clock + p.waitDelay;
      released = m_goAt >= 0 && clock >= m_goAt;
    }
    if (released) {
      m_holding = false;
      advance();
      return;
    }
    // Stay on the spot, riding along when it moves.
    wanted = toTarget * 2.0f;
    if (glm::length(wanted) > 2) wanted = glm::normalize(wanted) * 2.0f;
    wanted += targetVelocity;
  } else {
    // Aim a little ahead along the line between the points, so beams are followed, not cut.
    Vec2 aim = flat(target);
    Vec2 line = flat(target) - flat(m_segmentStart);
    float length = glm::length(line);
    if (length > 0.01f) {
      Vec2 dir = line / length;
      Vec2 fromStart = flat(ball) - flat(m_segmentStart);
      float along = glm::dot(fromStart, dir);
      float aside = std::abs(dir.x * fromStart.y - dir.y * fromStart.x);
      if (aside <= kOffLine) {
        float ahead = std::min(along + kLookAhead, length);
        aim = flat(m_segmentStart) + dir * std::max(ahead, 0.0f);
      }
    }
    Vec2 toAim = aim - flat(ball);
    float aimDistance = glm::length(toAim);
    float speed = speedLimit(p, distance);
    Vec2 dir = aimDistance > 1e-3f ? toAim / aimDistance : Vec2(0);
    // Chase a point that moves away, but do not wait for one that comes closer: a platform
    // coming in to dock is boarded at speed.
    Vec2 carried = targetVelocity - dir * std::min(0.0f, glm::dot(targetVelocity, dir));
    wanted = dir * speed + carried;
  }
  Vec2 error = wanted - velocity;
  if (glm::length(error) < kSpeedSlack) {
    releaseStick();
  } else {
    setStick(glm::normalize(error));
  }
}

float CourseBot::speedLimit(const RoutePoint& p, float distance) const {
  CourseRoute* route = m_route.get();
  float limit = p.speed;
  float ahead = distance;
  Vec3 last = p.transform().position();
  for (size_t k = m_point; route && k < route->points.size() && k < m_point + kPlanAhead; ++k) {
    const RoutePoint* q = route->points[k].get();
    if (!q) break;
    if (k > m_point) {
      ahead += glm::length(flat(q->transform().position()) - flat(last));
      last = q->transform().position();
    }
    bool halt = q->stop || (q->waitFor && q->waitAt);
    float arrive = halt ? 0.0f : q->speed;
    limit = std::min(limit, std::sqrt(arrive * arrive + 2 * kBraking * ahead));
    if (halt) break;
  }
  return limit;
}

void CourseBot::advance() {
  CourseRoute* route = m_route.get();
  const RoutePoint* reached =
      route && m_point < route->points.size() ? route->points[m_point].get() : nullptr;
  if (reached) {
    m_segmentStart = reached->transform().position();
    log(format("point %.0f reached at %.1f s", static_cast<double>(m_point), playSeconds()) + " (" +
        reached->gameObject().name + ")");
  }
  // The last point lies inside the boat: once there, stay.
  if (route && m_point + 1 < route->points.size()) {
    ++m_point;
  } else {
    m_holding = true;
  }
  m_history.clear();
}

void CourseBot::resume() {
  LevelManager* lm = LevelManager::Instance();
  engine::GameObject* checkpoint =
      lm && lm->checkPointControl ? lm->checkPointControl->lastCheckPoint.get() : nullptr;
  size_t at = 0;
  if (CourseRoute* route = m_route.get(); route && checkpoint) {
    for (size_t i = 0; i < route->points.size(); ++i) {
      if (route->points[i] && route->points[i]->resumeAt == checkpoint) at = i;
    }
  }
  m_point = at;
  m_holding = false;
  m_history.clear();
  m_segmentStart = ballPosition();
  log("back at " + (checkpoint ? checkpoint->name : std::string("the start")) +
      ", resuming at point " + std::to_string(at) + " (" + pointName() + ")");
}

void CourseBot::setStick(Vec2 worldDirection) {
  Vec2 forward(0, 1), right(1, 0);
  if (engine::Camera* cam = engine::Camera::main(m_engine)) {
    Vec2 f = flat(cam->transform().forward());
    Vec2 r = flat(cam->transform().right());
    if (glm::length(f) > 1e-3f && glm::length(r) > 1e-3f) {
      forward = glm::normalize(f);
      right = glm::normalize(r);
    }
  }
  Vec2 stick(glm::dot(worldDirection, right), glm::dot(worldDirection, forward));
  float length = glm::length(stick);
  if (length < 1e-3f) {
    releaseStick();
    return;
  }
  m_stickDown = true;
  m_stickOffset = stick / length * kStickPush;
}

void CourseBot::releaseStick() { m_stickDown = false; }

void CourseBot::writeTouches() {
  std::vector<engine::Touch> touches;
  auto centre = [](engine::Component& widget) -> std::pair<bool, Vec2> {
    auto* rect = widget.getComponent<engine::RectTransform>();
    if (!rect || !widget.gameObject().activeInHierarchy()) return {false, Vec2(0)};
    engine::Rect r = rect->screenRect();
    return {true, Vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f)};
  };
  if (engine::Joystick* stick = m_stick.get(); stick && m_stickDown) {
    auto [shown, c] = centre(*stick);
    if (shown) {
      auto* rect = stick->getComponent<engine::RectTransform>();
      float range = stick->handleRange * rect->layoutScale();
      touches.push_back({kStickFinger, c + m_stickOffset * range});
    }
  }
  if (engine::JoystickButton* jump = m_jumpButton.get();
      jump && m_engine.time().time() < m_jumpUntil) {
    auto [shown, c] = centre(*jump);
    if (shown) touches.push_back({kJumpFinger, c});
  }
  m_engine.input().deviceState().touches = std::move(touches);
}
