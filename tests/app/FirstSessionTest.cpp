// The shipped game driven headless through its own screens, as a first-time player would.
#include "platform/core/SourceTree.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tiderun::test;

TEST(FirstSession, PolicyMenuCourseChoiceTutorialAndTheFirstCourse) {
  TempDir data;
  std::filesystem::path script = scriptFixture("first_session.txt");
  RunResult r = runTiderun({"--headless", "--verbose", "--data-dir", data.path().string(), "--seed",
                            "1", "--ad-fill-rate", "1", "--ad-load-failure", "0",
                            "--ad-show-failure", "0", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
  EXPECT_NE((r.out + r.err).find("scene GamePlay"), std::string::npos)
      << "the run ends in the course";
  // The game asked for its interstitials as before; the network turned the loaded one away (the
  // second request found none loaded and only asked for the next).
  for (const char* line : {"Ad command: EnterGamePlay", "Ad command: Success",
                           "not shown, frequency cap: a new player"}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << tailOf(r.err);
  }

  // What the session reported, one JSON object a line in the data folder.
  std::ifstream in(data / "analytics.jsonl");
  ASSERT_TRUE(in) << "no analytics file";
  std::vector<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    ASSERT_EQ(j["parameters"].size(), 1u) << line;
    seen.push_back(j["event"].get<std::string>() + " " + j["parameters"].begin().key() + "=" +
                   j["parameters"].begin()->get<std::string>());
  }
  const std::vector<std::string> expected = {
      "MainMenu PlayButtonClicked=None", "LevelsSelection LevelsSelected=0",
      "BallSelection RandomBallSelected=None", "GamePlay LevelCompleted=0"};
  EXPECT_EQ(seen, expected);
}

TEST(FirstSession, AdTestPanelFromTheMenuSettings) {
  TempDir data;
  std::filesystem::path script = scriptFixture("ad_test_panel.txt");
  RunResult r =
      runTiderun({"--headless", "--verbose", "--developer", "--data-dir", data.path().string(),
                  "--seed", "1", "--ad-fill-rate", "1", "--ad-load-failure", "0",
                  "--ad-show-failure", "0", "--ad-cap", "0,0", "--script", script.string()});
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
  // The standalone video was made on the menu and watched to the end.
  EXPECT_NE(all.find("onSuccess: MM"), std::string::npos);
}

TEST(FirstSession, MoreGamesShowsTheServersAppsAndOpensTheirStorePages) {
  LoopbackHttpServer server;
  std::ifstream png(engine::sourceTree() / "tests/fixtures/sprites/dot.png", std::ios::binary);
  std::ostringstream picture;
  picture << png.rdbuf();
  server.route("/icon.png", {LoopbackHttpServer::picture(picture.str())});
  // The game itself and an inactive record are left out; the one kept record takes the first icon.
  server.route(
      "/apps.json",
      {LoopbackHttpServer::json(
          R"([{"id": 1, "bundle_id": "com.tiderun.game", "active": true, "image_link": ")" +
          server.url("/icon.png") +
          R"("}, {"id": 2, "bundle_id": "org.off", "active": false, "image_link": ")" +
          server.url("/icon.png") +
          R"("}, {"id": 3, "bundle_id": "org.other game", "active": true, "image_link": ")" +
          server.url("/icon.png") + R"(", "image_url": "", "hit_link": ""}])")});
  TempDir data;
  std::filesystem::path script = scriptFixture("more_games.txt");
  RunResult r =
      runTiderun({"--headless", "--verbose", "--data-dir", data.path().string(), "--seed", "1",
                  "--cross-promotion-url", server.url("/apps.json"), "--script", script.string()});
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
  EXPECT_EQ(server.hits("/apps.json"), 1);
  EXPECT_EQ(server.hits("/icon.png"), 1);
  EXPECT_NE(all.find("ServerIconAD: opening "
                     "https://store.example.com/store/apps/details?id=org.other%20game"),
            std::string::npos);
}

// The first course on a fresh data folder, with a fall into the water on the way and the ball
// pushed on against the boat's bow long after the finish.
TEST(FirstSession, WholeFirstCourseWithAFallAndTheBoatHoldingTheBall) {
  TempDir data;
  std::filesystem::path script = scriptFixture("whole_course.txt");
  // No ads: the first session shows them on the way in; here only the course counts.
  RunResult r = runTiderun({"--headless", "--verbose", "--data-dir", data.path().string(), "--seed",
                            "1", "--ad-offline", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
  EXPECT_NE((r.out + r.err).find("I am in ReSpawn"), std::string::npos)
      << "the fall respawned the ball";
}
