#include "app/Autoplay.h"

#include "gameplay/ProgressKeys.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// How long the outcome stays on screen before the run ends; and how far past its limit a course
// may run before the bot gives up.
constexpr double kLinger = 4.0;
constexpr float kGrace = 5.0f;
// A run that needed more falls than this has not shown the course can be played.
constexpr int kMostFalls = 2;
// More than any build holds: the bot unlocks the courses before the one it plays, never more.
constexpr int kMostCourses = 4096;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

Autoplay::Autoplay(engine::Engine& engine, int level, int courses)
    : m_engine(engine),
      m_bot(std::make_unique<CourseBot>(engine, say)),
      m_camera(std::make_unique<CameraCheck>(engine, *m_bot)),
      m_level(level),
      m_lastLevel(level + std::clamp(courses - 1, 0, std::numeric_limits<int>::max() - level)) {
  select(level);
}

void Autoplay::select(int level) {
  engine::KeyValueStore& store = m_engine.store();
  progress::PolicyAccept.set(store, 1);
  progress::HowToPlay.set(store, 1);
  progress::MySelected_Level.set(store, level - 1);
  // Past the courses there is nothing to unlock; the first frame says there is no such course.
  for (int i = 0; i < std::min(level, kMostCourses); ++i) {
    if (progress::Unlocked_Level.get(store, i) != 1) progress::Unlocked_Level.set(store, i, 1);
  }
}

void Autoplay::next() {
  ++m_level;
  select(m_level);
  m_reported = false;
  m_cameraSaid = false;
  m_overAt = -1;
  m_camera.reset();
  m_bot.reset();
  if (LevelManager* lm = LevelManager::Instance()) {
    m_leaving = engine::Ref<LevelManager>(*lm);
    lm->PlayNext();
  } else {
    m_engine.loadScene(1);
  }
}

bool Autoplay::frame() {
  m_finishedNow = false;
  if (!m_bot) {
    // The finished course's scene is still up until the next one has loaded.
    if (m_leaving || !LevelManager::Instance()) return true;
    m_bot = std::make_unique<CourseBot>(m_engine, say);
    m_camera = std::make_unique<CameraCheck>(m_engine, *m_bot);
  }
  double now = m_engine.time().time();
  if (!m_reported) {
    // Set-up keeps a stored course number in range, so a course past the last would play another.
    LevelManager* lm = LevelManager::Instance();
    size_t courses = lm ? lm->GamePlay_Levels.size() : 0;
    // A course past the last ends the run however many were asked for.
    if (courses > 0 && static_cast<size_t>(m_level) > courses) {
      say("autoplay: there is no course " + std::to_string(m_level) + "; the courses are 1 to " +
          std::to_string(courses));
      m_reported = true;
      m_exitCode = 2;
      return false;
    }
  }
  // Before the bot moves on: the camera as the last frame left it, the point it was heading for.
  if (!m_reported) m_camera->frame();
  m_bot->frame();
  CourseBot::State s = m_bot->state();
  if (!m_reported && s == CourseBot::State::Finished) {
    m_reported = true;
    m_finishedNow = true;
    bool late = m_bot->courseSeconds() > m_bot->limitSeconds();
    bool clumsy = m_bot->falls() > kMostFalls;
    if (late || clumsy) m_exitCode = 1;
    // A timed course's clock starts afresh after every fall, so it may show less than was played.
    char how[64];
    if (m_bot->timed()) {
      std::snprintf(how, sizeof how, "on the clock; %.1f s played", m_bot->playSeconds());
    } else {
      std::snprintf(how, sizeof how, "twice par");
    }
    char line[240];
    std::snprintf(line, sizeof line,
                  "autoplay: course %d finished in %.1f s of %.0f s allowed (%s), %d falls%s",
                  m_level, m_bot->courseSeconds(), m_bot->limitSeconds(), how, m_bot->falls(),
                  late     ? ": too slow"
                  : clumsy ? ": too many falls"
                           : "");
    say(line);
    m_overAt = now;
  } else if (!m_reported && s == CourseBot::State::Failed) {
    m_reported = true;
    m_exitCode = 1;
    say("autoplay: course " + std::to_string(m_level) + " lost: " + m_bot->describe());
    m_overAt = now;
  } else if (!m_reported && s == CourseBot::State::Playing &&
             m_bot->courseSeconds() > m_bot->limitSeconds() + kGrace) {
    m_reported = true;
    m_exitCode = 1;
    say("autoplay: course " + std::to_string(m_level) + " not finished in " +
        std::to_string(static_cast<int>(m_bot->limitSeconds())) + " s: " + m_bot->describe());
    m_overAt = now;
  }
  if (m_reported && !m_cameraSaid) {
    m_cameraSaid = true;
    say("autoplay: course " + std::to_string(m_level) + " " + m_camera->summary());
  }
  bool more = m_overAt < 0 || now - m_overAt < kLinger;
  if (!more) say("autoplay: " + m_bot->describe());
  if (!more && m_level < m_lastLevel) {
    next();
    return true;
  }
  return more;
}
