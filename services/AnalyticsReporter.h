#pragma once

#include <string>
#include <string_view>

// Where an event happened; its name is the custom event's name.
enum class analyticsScenes : int {
  MainMenu = 0,
  LevelsSelection = 1,
  GamePlay = 2,
  MiniGame = 3,
  Loading = 4,
  BallSelection = 5,
  ModeSelection = 6,
};

// What happened; its name is the parameter key.
enum class analyticsGameEvents : int {
  MainMenuToGamePlay = 0,
  LastLevel = 1,
  PlayButtonClicked = 2,
  LevelsSelected = 3,
  BallSelected = 4,
  RandomBallSelected = 5,
  ModeSelected = 6,
  LevelFailed = 7,
  LevelCompleted = 8,
  PauseClicked = 9,
  ResumedFromPause = 10,
  LevelRestarted = 11,
  NextLevelClicked = 12,
  MovedToMainMenuFromGameplay = 13,
  QuitedGame = 14,
  GamePlayStartWithLevel = 15,
  LevelSelectionStart = 16,
  Rateus = 17,
};

// What happened with an ad; its name is the parameter key.
enum class analyticsAdsEvents : int {
  Banner = 0,
  Interstitial = 1,
  RewardedAdShown = 2,
  RewardGiven = 3,
  RewardFail = 4,
};

// Turns a scene and an event into one custom event of the analytics service (if the run has one)
// and flushes it at once. Game thread only.
class AnalyticsReporter {
 public:
  static void EventReport(analyticsScenes scene, analyticsGameEvents eventType,
                          std::string parametersRequired);
  static void EventReport(analyticsScenes scene, analyticsGameEvents eventType);
  static void EventReportAds(analyticsScenes scene, analyticsAdsEvents eventType);

  static std::string_view name(analyticsScenes scene);
  static std::string_view name(analyticsGameEvents event);
  static std::string_view name(analyticsAdsEvents event);
};
