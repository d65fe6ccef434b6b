/*
 * Ends a level as failed, completed or drawn. Each outcome has a delayed form, a coroutine that
 * waits and then calls the immediate form, which stops audio, blocks the controls, swaps the
 * gameplay panel for a result panel and raises IsPopup, the flag that also halts the countdown.
 * Completion goes further: it pays coins, stores the next level, then records stars and time for
 * the level just played. The outcomes share Display_Ad_Once, so ads and vibration are not repeated
 * until ContinueWithDelay clears it.
 */
#include "gameplay/Game_Manager.h"
#include "gameplay/ProgressKeys.h"
#include "gameplay/Wallet.h"
#include "platform/device/Device.h"
#include "platform/store/KeyValueStore.h"
#include "progression/Vibration.h"
#include "services/AnalyticsReporter.h"
#include "shell/LevelManager.h"
#include "shell/LevelManagerInternal.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

void LevelManager::GameOver(float Delay) { startRoutine(GameOver_Delay(Delay), "GameOver_Delay"); }

engine::Routine LevelManager::GameOver_Delay(float Delay) {
  // The sound comes before the wait because GameOver() stops all audio as it opens the panel.
  Play_Audio(Fail_Sfx.get());
  co_await engine::waitSeconds(Delay);
  GameOver();
}

void LevelManager::GameOver() {
  auto& store = engine().store();
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::LevelFailed,
                                 std::to_string(MySelected_Level));
  StopAllAudio();
  // HowToPlay stays 0 until SetNextlevel stores the first completion; Msgs is hidden here just for
  // that period.
  if (progress::HowToPlay.get(store) == 0) DisableObject(Msgs);
  EnableObject(BlockControls);
  EnableObject(Panel_LevelFailed);
  Game_Manager::Instance().IsPopup = true;
  DisableObject(Panel_GamePlay);
  if (!Display_Ad_Once) {
    Display_Ad_Once = true;
    Ad_Handler("ShowBanner");
    Ad_Handler("Failure");
    if (progress::Vibration.get(store) == 0) Vibration::Vibrate(shell_detail::kOutcomeVibrationMs);
  }
}

void LevelManager::LevelComplete(float Delay) {
  startRoutine(LevelComplete_Delay(Delay), "LevelComplete_Delay");
}

engine::Routine LevelManager::LevelComplete_Delay(float Delay) {
  Play_Audio(Complete_Sfx.get());
  co_await engine::waitSeconds(Delay);
  LevelComplete();
}

void LevelManager::LevelComplete() {
  auto& store = engine().store();
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::LevelCompleted,
                                 std::to_string(MySelected_Level));
  StopAllAudio();
  DisableObject(Msgs);
  EnableObject(BlockControls);
  const int count = static_cast<int>(GamePlay_Levels.size());
  // Levels count from 0: with ten levels, index 9 fails 9 < 9 and gets the game-complete panel,
  // unless Endless is set.
  if (MySelected_Level < count - 1 || Endless) {
    EnableObject(Panel_LevelComplete);
  } else {
    EnableObject(Panel_GameComplete);
  }
  Game_Manager::Instance().IsPopup = true;
  DisableObject(Panel_GamePlay);
  Reward(25);
  if (!Display_Ad_Once) {
    Display_Ad_Once = true;
    Ad_Handler("ShowBanner");
    Ad_Handler("Success");
    if (progress::Vibration.get(store) == 0) Vibration::Vibrate(shell_detail::kOutcomeVibrationMs);
  }
  // The stars and the time belong to the level just played, so take its index before it moves on.
  const int played = storedLevel();
  SetNextlevel();
  // Coins and the next level are already stored by now, so a level without star rating still
  // counts as completed.
  if (!CalculateStars) return;
  // SetNextlevel may have changed the stored selection, so recordLevel() must answer with this
  // index while the time is written and read back. The reset to -1 below makes it fall back on
  // storedLevel() again.
  m_recordLevel = played;
  switch (CollisionCount) {
    case 0:
      EnableObject(star3);
      progress::Star.set(store, played, 3);
      break;
    case 1:
      EnableObject(star2);
      progress::Star.set(store, played, 2);
      break;
    case 2:
      EnableObject(star1);
      progress::Star.set(store, played, 1);
      break;
    // Three or more collisions light no star and leave the stored rating untouched.
    default:
      break;
  }
  GetSetLevelCompleteionTime();
  if (PreviousTime) PreviousTime->text = ReadBestTime();
  if (CurrentTime) CurrentTime->text = ReadCurrentTIme();
  if (TotalTime) TotalTime->text = ReadTotalTime();
  m_recordLevel = -1;
  DisableObject(TimeDown);
}

void LevelManager::LevelDraw(float Delay) {
  startRoutine(LevelDraw_Delay(Delay), "LevelDraw_Delay");
}

engine::Routine LevelManager::LevelDraw_Delay(float Delay) {
  co_await engine::waitSeconds(Delay);
  LevelDraw();
}

// A draw pays the same 25 coins as a completion but does not call SetNextlevel, so it unlocks
// nothing and the stored selection stays.
void LevelManager::LevelDraw() {
  auto& store = engine().store();
  StopAllAudio();
  if (progress::HowToPlay.get(store) == 0) DisableObject(Msgs);
  EnableObject(BlockControls);
  DisableObject(Panel_GamePlay);
  EnableObject(Panel_LevelDraw);
  Game_Manager::Instance().IsPopup = true;
  Reward(25);
  if (!Display_Ad_Once) {
    Display_Ad_Once = true;
    Ad_Handler("ShowBanner");
    Ad_Handler("Success");
    if (progress::Vibration.get(store) == 0) Vibration::Vibrate(100);
  }
}

void LevelManager::Reward(int Amount) { MyBalance = Wallet(engine().store()).add(Amount); }

void LevelManager::RewardSystem(int Prize) {
  // Seven tiers of four levels, paying twice the prize in the first and once more in each next;
  // the levels after the last tier earn nothing.
  constexpr int kLevelsPerTier = 4, kPayingTiers = 7;
  const int L = MySelected_Level;
  if (L < 0 || L >= kPayingTiers * kLevelsPerTier) return;
  const int factor = 2 + L / kLevelsPerTier;
  // Level 5 lies in the second tier, so factor is 2 + 5 / 4 = 3 and a prize of 10 pays 30. The
  // product is taken in 64 bits because a large prize times up to 8 can pass the int range; it is
  // clamped before the cast.
  const int64_t amount = static_cast<int64_t>(Prize) * factor;
  Reward(static_cast<int>(std::clamp<int64_t>(amount, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max())));
}

void LevelManager::SetNextlevel() {
  auto& store = engine().store();
  if (progress::HowToPlay.get(store) != 0) {
    progress::Unlocked_Level.set(store, Upcominglevel, 1);
  } else {
    // The first completion unlocks nothing: it marks HowToPlay and zeroes both the stored and the
    // member indexes, so the code below works from level 0.
    progress::HowToPlay.set(store, 1);
    progress::MySelected_Level.set(store, 0);
    progress::LevelDisplayNo.set(store, 0);
    MySelected_Level = Upcominglevel = LevelDisplayNo = 0;
  }
  if (Endless) progress::LevelDisplayNo.set(store, LevelDisplayNo + 1);
  const int count = static_cast<int>(GamePlay_Levels.size());
  if (MySelected_Level < count - 1) {
    progress::MySelected_Level.set(store, Upcominglevel);
  } else if (Endless && count > 0) {
    progress::MySelected_Level.set(store, shell_detail::randomRange(0, count - 1));
  }
}

void LevelManager::PlayNext() {
  play_ClickSound();
  LoadScene(1);
}
