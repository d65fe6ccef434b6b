// The game's reports as they reach the analytics file.
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/core/Log.h"
#include "services/AnalyticsReporter.h"
#include "services/ReportEvents.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// A file-backed analytics service in a fresh folder, installed for the test.
struct AnalyticsWorld {
  std::filesystem::path dir;
  std::unique_ptr<engine::JsonLinesAnalytics> service;

  explicit AnalyticsWorld(bool onStartup = true) {
    // The random number gives each test its own folder, so lines from another test or another run
    // do not mix into the expected list.
    dir = std::filesystem::temp_directory_path() /
          ("tiderun-reports-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    service = std::make_unique<engine::JsonLinesAnalytics>(dir / "analytics.jsonl", onStartup);
    engine::Analytics::install(service.get());
  }
  ~AnalyticsWorld() {
    // The order matters: the global pointer is cleared before the service it points to is
    // destroyed, and the service is destroyed before its folder is removed, because some systems
    // refuse to delete a file that is still open.
    engine::Analytics::install(nullptr);
    service.reset();
    // With an error code remove_all reports a failed deletion there instead of throwing, and an
    // exception must not leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // "Event Key=Value" for every line written so far.
  std::vector<std::string> written() const {
    // The file is read from its start on each call, so the result grows with every report and has
    // to be compared with all lines sent so far.
    std::vector<std::string> out;
    std::ifstream in(dir / "analytics.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      // With exceptions turned off, a broken line gives a discarded value, which is not an object
      // and so ends in the failure below. A missing "parameters" is created as null with size 0
      // and fails the same way.
      nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_object() || j["parameters"].size() != 1) {
        ADD_FAILURE() << "not one event with one parameter: " << line;
        continue;
      }
      auto p = j["parameters"].begin();
      // Both the event name and the value have to be JSON strings: a level is expected as "3", and
      // a number would make get throw.
      out.push_back(j["event"].get<std::string>() + " " + p.key() + "=" + p->get<std::string>());
    }
    return out;
  }
};

TEST(AnalyticsReports, EachReportIsOneFlushedEventWithOneParameter) {
  struct Case {
    std::function<void()> send;
    const char* line;
    // Whether sending also logs the line about starting with the app. Of the reports below, only
    // the event sent without a value stays silent.
    bool logsStartup;
  };
  const Case cases[] = {
      {[] {
         AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::LevelFailed,
                                        "3");
       },
       "GamePlay LevelFailed=3", true},
      {[] {
         // Without a value the parameter is written as "None".
         AnalyticsReporter::EventReport(analyticsScenes::MainMenu,
                                        analyticsGameEvents::PlayButtonClicked);
       },
       "MainMenu PlayButtonClicked=None", false},
      {[] {
         // An ad report has no value to pass and also writes "None", but unlike the event without
         // a value it logs the startup line.
         AnalyticsReporter::EventReportAds(analyticsScenes::GamePlay,
                                           analyticsAdsEvents::RewardGiven);
       },
       "GamePlay RewardGiven=None", true},
      {[] {
         AnalyticsReporter::EventReport(analyticsScenes::GamePlay,
                                        analyticsGameEvents::MovedToMainMenuFromGameplay, "12");
       },
       "GamePlay MovedToMainMenuFromGameplay=12", true},
      {[] {
         AnalyticsReporter::EventReportAds(analyticsScenes::BallSelection,
                                           analyticsAdsEvents::RewardedAdShown);
       },
       "BallSelection RewardedAdShown=None", true},
  };
  AnalyticsWorld w;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // A new capture for each case, so the counts below cover one report only, while the file and
    // the expected list keep growing.
    engine::LogCapture log;
    c.send();
    expected.push_back(c.line);
    EXPECT_EQ(w.written(), expected) << "on disk as soon as it is sent";
    EXPECT_EQ(log.count("Initialize on Startup"), c.logsStartup ? 1u : 0u) << c.line;
    // The total is checked too, so a report may log the startup line at most and nothing else.
    EXPECT_EQ(log.lines().size(), c.logsStartup ? 1u : 0u) << c.line;
  }
  // Nothing is left waiting in memory after the last report, in line with each event being on disk
  // right after its call.
  EXPECT_EQ(w.service->queued(), 0u);
}

TEST(AnalyticsReports, TheStartupLineSaysWhenTheServiceDoesNotStartWithTheApp) {
  // The argument is the service's start-with-the-app setting. It changes the logged wording only;
  // the event is still written at once.
  AnalyticsWorld w(false);
  engine::LogCapture log;
  AnalyticsReporter::EventReportAds(analyticsScenes::GamePlay, analyticsAdsEvents::RewardFail);
  EXPECT_EQ(log.count("Not Initialize on Startup"), 1u);
  EXPECT_EQ(w.written(), std::vector<std::string>{"GamePlay RewardFail=None"});
}

TEST(AnalyticsReports, SceneButtonsReportWithTheLevelNumber) {
  AnalyticsWorld w;
  // Declared after w and therefore destroyed first, so the analytics service is still installed
  // while the engine shuts down.
  tiderun::test::SceneTestContext ctx;
  auto& r = ctx.engine().createObject("Reports").addComponent<ReportEvents>();
  // Has to come first: it stores 4 as the level number, and the game reports that follow take
  // their value from there. PlayClicked is the exception and reports without a level.
  r.LevelClicked(4);
  r.PauseClicked();
  r.ResumeClicked();
  r.Levelfailed();
  r.LevelCleared();
  r.GameplayStarted();
  r.GameQuited();
  r.PlayClicked();
  const std::vector<std::string> expected = {"LevelsSelection LevelsSelected=4",
                                             "GamePlay PauseClicked=4",
                                             "GamePlay ResumedFromPause=4",
                                             "GamePlay LevelFailed=4",
                                             "GamePlay LevelCompleted=4",
                                             "GamePlay GamePlayStartWithLevel=4",
                                             "GamePlay QuitedGame=4",
                                             "MainMenu PlayButtonClicked=None"};
  EXPECT_EQ(w.written(), expected);
  EXPECT_EQ(r.levelNo, 4);
}

TEST(AnalyticsReports, EnumeratorNamesAreTheWireNames) {
  // The names are listed in the order of the enumerators, because the loops below turn the index
  // into the enum. Inserting or moving an enumerator shifts the names after it and fails the test.
  const char* scenes[] = {"MainMenu", "LevelsSelection", "GamePlay",     "MiniGame",
                          "Loading",  "BallSelection",   "ModeSelection"};
  const char* events[] = {"MainMenuToGamePlay",  "LastLevel",
                          "PlayButtonClicked",   "LevelsSelected",
                          "BallSelected",        "RandomBallSelected",
                          "ModeSelected",        "LevelFailed",
                          "LevelCompleted",      "PauseClicked",
                          "ResumedFromPause",    "LevelRestarted",
                          "NextLevelClicked",    "MovedToMainMenuFromGameplay",
                          "QuitedGame",          "GamePlayStartWithLevel",
                          "LevelSelectionStart", "Rateus"};
  const char* ads[] = {"Banner", "Interstitial", "RewardedAdShown", "RewardGiven", "RewardFail"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(AnalyticsReporter::name(static_cast<analyticsScenes>(i)), scenes[i]);
  }
  // The bounds 7, 18 and 5 are the lengths of the three lists. An enumerator added at the end is
  // not checked until its name is added and the bound raised.
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(AnalyticsReporter::name(static_cast<analyticsGameEvents>(i)), events[i]);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(AnalyticsReporter::name(static_cast<analyticsAdsEvents>(i)), ads[i]);
  }
}

}  // namespace
