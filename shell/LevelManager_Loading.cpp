/*
 * Moves between scenes and screens behind a loading panel, in two separate ways. LoadScene with a
 * number starts the Load routine, which waits, loads the scene asynchronously and shows its real
 * progress. LoadScene with a name only sets is_Loading and the target; namedLoadStep then fills
 * the bar over three seconds and switches screens within the scene. Both stop the sound and raise
 * IsPopup. The level steps store the new index and then load scene 1.
 */
#include "gameplay/Game_Manager.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "services/AnalyticsReporter.h"
#include "shell/LevelManager.h"
#include "shell/LevelManagerInternal.h"

#include <algorithm>
#include <string>

void LevelManager::LoadScene(int x) {
  if (x == 0) {
    AnalyticsReporter::EventReport(analyticsScenes::GamePlay,
                                   analyticsGameEvents::MovedToMainMenuFromGameplay,
                                   std::to_string(MySelected_Level));
  }
  StopAllAudio();
  // A load can start from a paused game, so time is set running again here.
  engine().time().setTimeScale(1);
  if (Loading) {
    if (!Loading_Texture.empty()) {
      Loading->sprite = Loading_Texture[0];
      Loading->setNativeSize();
    } else {
      engine::Log::warning("LevelManager: Loading_Texture is empty; the loading picture stays");
    }
  }
  EnableObject(Panel_Loading);
  Game_Manager::Instance().IsPopup = true;
  startRoutine(Load(x), "Load");
}

engine::Routine LevelManager::Load(int SceneId) {
  // Counted in real time, so the wait does not depend on the time scale.
  co_await engine::waitRealSeconds(4);
  _async = engine().loadSceneAsync(SceneId);
  // The progress is shown once per frame, until the load is done. A failed load ends the routine
  // with the loading panel still open.
  while (!_async->isDone()) {
    if (_async->failed()) co_return;  // the engine has logged why
    const float progress = _async->progress();
    if (loading_Percentage_Display) {
      // Scaled so that a progress of 0.9 reads as full: 0.45 gives 50% and 0.9 gives 100%. The
      // fill amounts below use the same scale, from 0 to 1.
      loading_Percentage_Display->text =
          std::to_string(shell_detail::roundHalfEven(progress * 111.1111)) + "%";
      if (Loading_Spin) Loading_Spin->fillAmount = progress * 1.1111f;
    }
    if (Loading_Bar) Loading_Bar->fillAmount = progress * 1.1111f;
    co_await engine::nextFrame();
  }
}

void LevelManager::LoadScene(std::string Name) {
  is_Loading = true;
  StopAllAudio();
  EnableObject(Panel_Loading);
  Game_Manager::Instance().IsPopup = true;
  SceneName = std::move(Name);
}

// Expects one call per frame while is_Loading is set. The progress is elapsed time, not work done:
// 1.5 seconds give 0.5, shown as 50%.
void LevelManager::namedLoadStep() {
  LoadingTime += engine().time().deltaTime();
  LoadingCounter = LoadingTime / 3;
  if (LoadingCounter <= 1) {
    if (Loading_Bar) Loading_Bar->fillAmount = LoadingCounter;
    if (loading_Percentage_Display) {
      loading_Percentage_Display->text =
          std::to_string(shell_detail::roundHalfEven(LoadingCounter * 100.0)) + "%";
    }
    if (Loading_Spin) Loading_Spin->fillAmount = LoadingCounter;
    return;
  }
  is_Loading = false;
  // Cleared before the screen is switched, so the new screen does not start with its countdown
  // held.
  Game_Manager::Instance().IsPopup = false;
  engine::Log::write("here i am");
  if (SceneName == "GamePlay") {
    EnableGamePlay();
  } else if (SceneName == "MainMenu") {
    EnableMainMenu();
  }
}

void LevelManager::Play() {
  play_ClickSound();
  Ad_Handler("EnterGamePlay");
  // Returns at once, since the load runs in a routine, so the report below is still sent. Load
  // waits 4 real seconds, which leaves room for the ad scheduled above.
  LoadScene(2);
  AnalyticsReporter::EventReport(analyticsScenes::LevelsSelection,
                                 analyticsGameEvents::LevelsSelected,
                                 std::to_string(MySelected_Level));
}

void LevelManager::Play_LevelSelection() {
  AnalyticsReporter::EventReport(analyticsScenes::MainMenu, analyticsGameEvents::PlayButtonClicked);
  isExit = true;
  play_ClickSound();
  EnableObject(Panel_LevelSelection);
  EnableLevelSelection();
}

void LevelManager::LevelSelectionClose() {
  isExit = false;
  play_ClickSound();
  DisableObject(Panel_LevelSelection);
}

void LevelManager::Play_Inventory() {
  isExit = true;
  play_ClickSound();
  EnableObject(Panel_Inventory);
}

void LevelManager::InventoryClose() {
  isExit = false;
  play_ClickSound();
  DisableObject(Panel_Inventory);
}

void LevelManager::IncreaseLevel() {
  // Without a level list there is no level to step to.
  if (GamePlay_Levels.empty()) {
    engine::Log::warning(
        "LevelManager: IncreaseLevel with an empty GamePlay_Levels; nothing to load");
    return;
  }
  // Stops at the last level: with 10 levels, index 9 stays 9 and that level is loaded again.
  MySelected_Level = std::min(MySelected_Level + 1, static_cast<int>(GamePlay_Levels.size()) - 1);
  progress::MySelected_Level.set(engine().store(), MySelected_Level);
  Upcominglevel = MySelected_Level + 1;
  LoadScene(1);
}

void LevelManager::DecreaseLevel() {
  // Stops at 0, so stepping back from the first level loads it again. No list size is needed for
  // this bound, hence no check for an empty list.
  MySelected_Level = std::max(MySelected_Level - 1, 0);
  progress::MySelected_Level.set(engine().store(), MySelected_Level);
  Upcominglevel = MySelected_Level + 1;
  LoadScene(1);
}
