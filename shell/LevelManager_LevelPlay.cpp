/*
 * Prepares the chosen level, runs the picture countdown and starts play. Set_GamePlay picks the
 * ball's material, collects the levels and environments, enables one of each, places the ball and
 * arms the countdown. Counter then advances with frame time until the pictures run out and calls
 * Start_Game, which goes on to TimeMode or opens the tutorial. MySelected_Level is the zero-based
 * index behind all this, and IsPopup freezes the countdown.
 */
#include "gameplay/GameManager.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Level_Settings.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"
#include "shell/LevelManagerInternal.h"

#include <algorithm>
#include <string>

int LevelManager::storedLevel() const { return progress::MySelected_Level.get(engine().store()); }

// Returns the nearest valid index for MySelected_Level, or -1 for an empty list, which callers
// must test before indexing. With 10 entries, 12 gives 9 and -3 gives 0. The member itself is not
// changed; a corrected index is only logged.
int LevelManager::clampedLevel(size_t count, const char* what) const {
  if (count == 0) return -1;
  const int last = static_cast<int>(count) - 1;
  const int used = std::clamp(MySelected_Level, 0, last);
  if (used != MySelected_Level) {
    engine::Log::warning("LevelManager: stored MySelected_Level " +
                         std::to_string(MySelected_Level) + " is outside " + what + " (" +
                         std::to_string(count) + " entries); using level " + std::to_string(used));
  }
  return used;
}

void LevelManager::Set_GamePlay() {
  SetBallTexture();
  ControllerId = progress::ControllerId.get(engine().store());
  if (!Ball) Ball = engine().findWithTag("Player");
  if (Environment_Container) {
    for (size_t i = 0; i < Environment_Container->childCount(); ++i) {
      // Children are appended in container order, so that order decides which index each one gets.
      // Running this twice in the same scene would add every child again.
      GamePlay_Environment.emplace_back(&Environment_Container->child(i)->gameObject());
    }
  }
  if (Levels_Container) {
    for (size_t i = 0; i < Levels_Container->childCount(); ++i) {
      GamePlay_Levels.emplace_back(&Levels_Container->child(i)->gameObject());
    }
  }
  // Everything goes off first, so whatever the scene had enabled, just one environment and one
  // level end up active.
  DisableObject(GamePlay_Environment);
  DisableObject(GamePlay_Levels);

  // A hand-edited store may name a level the scene does not have: play the nearest one.
  const int level = clampedLevel(GamePlay_Levels.size(), "GamePlay_Levels");
  if (level >= 0 && level != MySelected_Level) {
    // The member, the displayed numbers and the store are corrected together, so later steps and
    // the next scene agree on the level. In endless mode LevelDisplayNo is left alone.
    MySelected_Level = level;
    Upcominglevel = level + 1;
    if (!Endless) LevelDisplayNo = level + 1;
    progress::MySelected_Level.set(engine().store(), level);
  }
  // Works from the level corrected above. There may be fewer environments than levels: with 10
  // levels and 4 environments, a stored 12 plays level 9 in environment 3.
  const int environment = clampedLevel(GamePlay_Environment.size(), "GamePlay_Environment");
  if (environment >= 0) EnableObject(GamePlay_Environment[static_cast<size_t>(environment)]);
  if (level >= 0) {
    engine::GameObject* levelObject = GamePlay_Levels[static_cast<size_t>(level)].get();
    EnableObject(levelObject);
    // Settings assigned beforehand win over the component on the level object.
    if (!LevelSettings && levelObject) {
      if (auto* settings = levelObject->getComponent<Level_Settings>()) LevelSettings = settings;
    }
  }
  if (LevelSettings && Ball) {
    if (LevelSettings->BallPosition) {
      Ball->transform().setPosition(LevelSettings->BallPosition->position());
    } else {
      engine::Log::warning("LevelManager: Level_Settings of level " +
                           std::to_string(MySelected_Level) +
                           " has no BallPosition; the ball stays where it is");
    }
  }
  Is_CounterStarted = true;
}

void LevelManager::SetBallTexture() {
  const auto& materials = GameManager::Instance().materialsToApply;
  // No chosen skin: the ball keeps the material the scene gave it.
  if (materials.empty()) return;
  size_t pick = 0;
  if (materials.size() == 1) {
    engine::Log::write(" Material Single");
  } else {
    // The upper bound is inclusive, hence the minus one. The draw happens before the renderer
    // check, so the process generator advances either way; moving it would change replays. A
    // single material uses no draw.
    pick =
        static_cast<size_t>(shell_detail::randomRange(0, static_cast<int>(materials.size()) - 1));
  }
  if (!BallRenderer) {
    engine::Log::warning("LevelManager on " + gameObject().name +
                         ": no BallRenderer assigned; the ball keeps its material");
    return;
  }
  BallRenderer->setMaterial(materials[pick]);
}

// Expects one call per frame, since it adds the frame's time. Each picture lasts one second: with
// three pictures, 2.5 shows index 2 and 3.0 starts the game. An empty picture list starts it on
// the first call that no popup blocks.
void LevelManager::Counter() {
  if (Game_Manager::Instance().IsPopup) return;
  CounterTime += engine().time().deltaTime();
  if (CounterTime >= static_cast<float>(Counter_Texture.size())) {
    Stop_Audio(LevelStart_Sfx.get());
    Is_CounterStarted = false;
    CounterTime = 0;
    if (Counter_Image) DisableObject(&Counter_Image->gameObject());
    Start_Game();
    return;
  }
  const auto i = static_cast<size_t>(CounterTime);
  if (i < Counter_Texture.size() && Counter_Texture[i] && Counter_Image) {
    Counter_Image->sprite = Counter_Texture[i];
    // The pictures may differ in size, and the image would otherwise keep the size of the one
    // before.
    Counter_Image->setNativeSize();
  }
}

void LevelManager::StartCounter() { Is_CounterStarted = true; }

void LevelManager::Start_Game() {
  Is_GameStarted = true;
  AttemptStatus();
  DisableObject(BlockControls);
  if (StartGame) DisableObject(&StartGame->gameObject());
  if (progress::HowToPlay.get(engine().store()) == 1) {
    TimeMode();
  } else {
    EnableObject(Panel_Tutorial);
    Game_Manager::Instance().IsPopup = true;
  }
}

// Attempt counts from one, so attempt 2 hides Star[1]. Each call hides a single entry and relies
// on earlier calls for the others; zero or less shows them all again.
void LevelManager::AttemptStatus() {
  if (Attempt <= 0) {
    EnableObject(Star);
    return;
  }
  const auto index = static_cast<size_t>(Attempt - 1);
  if (index < Star.size()) {
    DisableObject(Star[index]);
  } else {
    engine::Log::warning("LevelManager: Star has no indicator for attempt " +
                         std::to_string(Attempt));
  }
}

void LevelManager::TimeMode() {
  if (!LevelSettings) return;
  // Written into the level's settings, so the level counts as time-based from here on.
  if (AllTimeBased) LevelSettings->is_TimeBased = true;
  if (LevelSettings->is_TimeBased) {
    IsTimeOver = false;
    EnableObject(TimeDown);
    // The clock runs on these copies, which leaves the level's configured time intact.
    seconds = LevelSettings->Total_seconds;
    minutes = LevelSettings->Total_minutes;
  } else {
    DisableObject(TimeDown);
  }
}
