#pragma once

#include "platform/core/Object.h"

#include "autoplay/CameraCheck.h"
#include "autoplay/CourseBot.h"

#include <memory>

namespace engine {
class Engine;
}
class LevelManager;

// The bot playing a course (or several in a row) for the command line: the progress store it is
// given (a throwaway one unless the run keeps progress) set up as a player who has reached the
// course, the bot's lines on standard output, the verdict, and how often the camera showed the way.
class Autoplay {
 public:
  // level: counted from 1; courses: how many to play one after another. Writes the keys the
  // gameplay scene reads when it starts; call before the scene loads.
  Autoplay(engine::Engine& engine, int level, int courses = 1);

  // Before each engine step. False once the run is over: the course was won or lost, or ran past
  // its limit, and the result has been on screen for a moment.
  bool frame();
  // The frame the ball reached the boat (true once).
  bool finishedThisFrame() const { return m_finishedNow; }
  // 1 unless the course was finished in time; a run stopped before any verdict has not shown it.
  int exitCode() const { return m_reported ? m_exitCode : 1; }

 private:
  // Sets the store up as a player who has reached `level`.
  void select(int level);
  // After a verdict: on to the next course, as the completion panel's Next does.
  void next();

  engine::Engine& m_engine;
  std::unique_ptr<CourseBot> m_bot;
  std::unique_ptr<CameraCheck> m_camera;
  int m_level;
  int m_lastLevel;
  // The controller of the course just played: the next bot starts once it has gone with its scene.
  engine::Ref<LevelManager> m_leaving;
  bool m_finishedNow = false;
  bool m_reported = false;
  bool m_cameraSaid = false;
  double m_overAt = -1;
  int m_exitCode = 0;
};
