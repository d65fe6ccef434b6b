#include "gameplay/Ball1.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Level_Settings.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/Numbers.h"
#include "platform/store/KeyValueStore.h"
#include "shell/CourseRecords.h"
#include "shell/LevelManager.h"
#include "shell/LevelManagerInternal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace shell_detail {

std::string timeText(float minutes, float seconds) {
  std::string text;
  if (minutes < 10) text += "0";
  text += engine::shortestText(minutes);
  text += ":";
  const int wholeSeconds = std::max(0, static_cast<int>(std::floor(seconds)));
  if (wholeSeconds < 10) text += "0";
  text += std::to_string(wholeSeconds);
  return text;
}

std::string runTimeText(float seconds) {
  // The small allowance keeps a time stored as 42.299999 reading 42.3.
  const long tenths = std::max(0L, static_cast<long>(std::floor(seconds * 10.0 + 1e-3)));
  const long minutes = tenths / 600;
  const long secondTenths = tenths % 600;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02ld:%02ld.%ld", minutes, secondTenths / 10,
                secondTenths % 10);
  return buffer;
}

}  // namespace shell_detail

void LevelManager::TimeDown_Calculation() {
  if (Game_Manager::Instance().IsPopup || IsTimeOver) return;
  // The clock stops at the boat, so the two seconds before the completion cannot run it out.
  if (Ball) {
    if (const auto* ball = Ball->getComponent<Ball1>(); ball && ball->LevelCom) return;
  }
  if (seconds <= 0) {
    // Each minute restarts at 59, not 60.
    seconds = 59;
    if (minutes >= 1) {
      minutes -= 1;
    } else {
      seconds = 0;
      minutes = 0;
    }
  } else {
    seconds -= engine().time().deltaTime();
    if (TimeDown_Display) TimeDown_Display->text = shell_detail::timeText(minutes, seconds);
  }
  if (minutes <= 0 && seconds <= 30 && !IsOnce_HurryUp) {
    IsOnce_HurryUp = true;
    Show_Message(2);
  }
  if (minutes <= 0 && seconds <= 10 && !IsOnce_Alert) {
    IsOnce_Alert = true;
    if (progress::Sound.get(engine().store()) == 0 && Alert_Sfx) Alert_Sfx->play();
  }
  if (minutes <= 0 && seconds <= 0) {
    IsTimeOver = true;
    if (TimeDown_Display) TimeDown_Display->text = "00:00";
    Show_Message(0);
    StopAllAudio();
    startRoutine(GameOver_Delay(2), "GameOver_Delay");
  }
}

int LevelManager::recordLevel() const { return m_recordLevel >= 0 ? m_recordLevel : storedLevel(); }

void LevelManager::GetSetLevelCompleteionTime() {
  auto& store = engine().store();
  const int L = recordLevel();
  const float storedMinutes = progress::Minutes.get(store, L);
  const float storedSeconds = progress::Seconds.get(store, L);
  if (storedMinutes == minutes && storedSeconds != seconds && storedSeconds < seconds) {
    progress::Seconds.set(store, L, seconds);
  }
  if (storedMinutes < minutes) {
    progress::Minutes.set(store, L, minutes);
    progress::Seconds.set(store, L, seconds);
  }
}

std::string LevelManager::ReadBestTime() {
  auto& store = engine().store();
  const int L = recordLevel();
  return shell_detail::timeText(progress::Minutes.get(store, L), progress::Seconds.get(store, L));
}

void LevelManager::RunClock() {
  if (!m_runStarted || m_runFinished || IsTimeOver || Game_Manager::Instance().IsPopup) return;
  RunTime += engine().time().deltaTime();
}

void LevelManager::showRunRecords(int level) {
  auto& store = engine().store();
  const bool newBest = CourseRecords::offerRunTime(store, level, RunTime);
  if (RunTime_Display) RunTime_Display->text = shell_detail::runTimeText(RunTime);
  if (BestRunTime_Display) {
    BestRunTime_Display->text = shell_detail::runTimeText(progress::BestTime.get(store, level));
  }
  if (newBest) {
    EnableObject(NewBest);
  } else {
    DisableObject(NewBest);
  }
  // A course played without a clock has no time left and no limit to show. Time trial makes a
  // course timed when play starts, but not on the tutorial's first play.
  if (LevelSettings && LevelSettings->is_TimeBased) {
    EnableObject(TimedRecords);
  } else {
    DisableObject(TimedRecords);
  }
}

std::string LevelManager::ReadCurrentTIme() { return shell_detail::timeText(minutes, seconds); }

std::string LevelManager::ReadTotalTime() {
  if (!LevelSettings) return shell_detail::timeText(0, 0);
  return shell_detail::timeText(LevelSettings->Total_minutes, LevelSettings->Total_seconds);
}
