#include "services/AnalyticsReporter.h"

#include "platform/core/Log.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::string_view, 7> kScenes = {
    "MainMenu", "LevelsSelection", "GamePlay",     "MiniGame",
    "Loading",  "BallSelection",   "ModeSelection"};
constexpr std::array<std::string_view, 18> kGameEvents = {
    "MainMenuToGamePlay",  "LastLevel",
    "PlayButtonClicked",   "LevelsSelected",
    "BallSelected",        "RandomBallSelected",
    "ModeSelected",        "LevelFailed",
    "LevelCompleted",      "PauseClicked",
    "ResumedFromPause",    "LevelRestarted",
    "NextLevelClicked",    "MovedToMainMenuFromGameplay",
    "QuitedGame",          "GamePlayStartWithLevel",
    "LevelSelectionStart", "Rateus"};
constexpr std::array<std::string_view, 5> kAdsEvents = {"Banner", "Interstitial", "RewardedAdShown",
                                                        "RewardGiven", "RewardFail"};

template <size_t N>
std::string_view lookup(const std::array<std::string_view, N>& names, int value) {
  return value >= 0 && static_cast<size_t>(value) < N ? names[static_cast<size_t>(value)]
                                                      : std::string_view("Unknown");
}

std::vector<AnalyticsReport>& sent() {
  static std::vector<AnalyticsReport> reports;
  return reports;
}

// No analytics service is configured to start with the game yet.
void startupLine() { engine::Log::write("Not Initialize on Startup"); }

void send(std::string_view scene, std::string_view event, std::string value) {
  sent().push_back({std::string(scene), std::string(event), std::move(value)});
}
}  // namespace

std::string_view AnalyticsReporter::name(analyticsScenes scene) {
  return lookup(kScenes, static_cast<int>(scene));
}
std::string_view AnalyticsReporter::name(analyticsGameEvents event) {
  return lookup(kGameEvents, static_cast<int>(event));
}
std::string_view AnalyticsReporter::name(analyticsAdsEvents event) {
  return lookup(kAdsEvents, static_cast<int>(event));
}

void AnalyticsReporter::EventReport(analyticsScenes scene, analyticsGameEvents eventType,
                                    std::string parametersRequired) {
  startupLine();
  send(name(scene), name(eventType), std::move(parametersRequired));
}

void AnalyticsReporter::EventReport(analyticsScenes scene, analyticsGameEvents eventType) {
  send(name(scene), name(eventType), "None");
}

void AnalyticsReporter::EventReportAds(analyticsScenes scene, analyticsAdsEvents eventType) {
  startupLine();
  send(name(scene), name(eventType), "None");
}

const std::vector<AnalyticsReport>& AnalyticsReporter::reports() { return sent(); }

void AnalyticsReporter::clearReports() { sent().clear(); }
