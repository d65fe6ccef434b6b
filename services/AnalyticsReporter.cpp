/*
 * Builds one custom analytics event from a scene, an event and a text value. The name functions
 * turn the enum values into text through tables indexed by number, and send names the event after
 * the scene and flushes it. Without an installed service the event is dropped silently.
 */
#include "services/AnalyticsReporter.h"

#include "platform/analytics/Analytics.h"
#include "platform/core/Log.h"

#include <array>
#include <utility>

namespace {
// The position in each table is the enum's number, so table and enum must change together:
// MiniGame is 3 and reads kScenes[3]. A table with too few names still compiles and yields empty
// text for the rest.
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
  // The sign is tested before the cast, and both ends are checked, so a number outside the enum
  // gives "Unknown" and not a read past the table.
  return value >= 0 && static_cast<size_t>(value) < N ? names[static_cast<size_t>(value)]
                                                      : std::string_view("Unknown");
}

// A run without a service logs the same line as a service that does not start by itself.
void startupLine() {
  engine::Analytics* service = engine::Analytics::installed();
  engine::Log::write(service && service->initializeOnStartup() ? "Initialize on Startup"
                                                               : "Not Initialize on Startup");
}

// One custom event named after the scene, with the single parameter event -> value, sent at once.
void send(std::string_view scene, std::string_view event, std::string value) {
  if (engine::Analytics* service = engine::Analytics::installed()) {
    service->customEvent(std::string(scene), {{std::string(event), std::move(value)}});
    service->flush();
  }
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

// For example GamePlay, LevelFailed and "3" become the event "GamePlay" with the parameter
// LevelFailed -> "3".
void AnalyticsReporter::EventReport(analyticsScenes scene, analyticsGameEvents eventType,
                                    std::string parametersRequired) {
  startupLine();
  send(name(scene), name(eventType), std::move(parametersRequired));
}

void AnalyticsReporter::EventReport(analyticsScenes scene, analyticsGameEvents eventType) {
  // The event still needs a value for its one parameter, so "None" stands in.
  send(name(scene), name(eventType), "None");
}

void AnalyticsReporter::EventReportAds(analyticsScenes scene, analyticsAdsEvents eventType) {
  startupLine();
  send(name(scene), name(eventType), "None");
}
