/*
 * Runs the level's countdown and keeps the best time for each level. TimeDown_Calculation takes
 * frame time off the shared minutes and seconds, gives two warnings and starts the game-over
 * routine at zero. The time left at completion is the score, so a larger value is better.
 * LevelComplete calls GetSetLevelCompleteionTime before the text readers, so the best time shown
 * includes the run just finished.
 */
#include "gameplay/Ball1.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Level_Settings.h"
#include "gameplay/ProgressKeys.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"
#include "shell/LevelManagerInternal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace shell_detail {

// Minutes 5 and seconds 7.9 give "05:07": seconds are rounded down, and a value below zero is
// shown as 00.
std::string timeText(float minutes, float seconds) {
  std::string text;
  if (minutes < 10) text += "0";
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, minutes);
  text.append(buffer, result.ptr);
  text += ":";
  const int wholeSeconds = std::max(0, static_cast<int>(std::floor(seconds)));
  if (wholeSeconds < 10) text += "0";
  text += std::to_string(wholeSeconds);
  return text;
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
    // At 1:00 the clock borrows the minute and becomes 0:59. With no minute left it stays at zero,
    // and the last check ends the level in this same call.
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
    // Makes later calls return at the top, so the failure starts just once.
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
  // Stored 1:20 against a new 1:35 replaces the seconds alone; stored 0:50 against 1:05 replaces
  // both values below; stored 1:05 against 0:50 stays.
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

std::string LevelManager::ReadCurrentTIme() { return shell_detail::timeText(minutes, seconds); }

std::string LevelManager::ReadTotalTime() {
  if (!LevelSettings) return shell_detail::timeText(0, 0);
  return shell_detail::timeText(LevelSettings->Total_minutes, LevelSettings->Total_seconds);
}
