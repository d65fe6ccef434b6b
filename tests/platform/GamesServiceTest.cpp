/*
 * Checks the local games service: sign-in, score reports, the leaderboard screen and its settings,
 * and how an engine with none installed behaves. The helper struct owns an engine, gives it the
 * service and steps it in frames of 0.02 s. Requests return at once and their answers come through
 * callbacks on a later frame, so a test makes a call, steps, and then reads the result. Scores are
 * kept in the engine's key-value store, which is why a second client sees them.
 */
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/games/GamesServiceScreen.h"
#include "platform/games/LocalGamesService.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr float kServiceFrame = 0.02f;

struct Games {
  Engine eng;
  LocalGamesService* service = nullptr;
  // Empty until the callback has run, which keeps "not answered yet" apart from "refused".
  std::optional<bool> signedIn;

  explicit Games(LocalGamesSettings::SignIn answer = LocalGamesSettings::SignIn::Ask) {
    Log::setEcho(false);
    LocalGamesSettings settings;
    settings.signIn = answer;
    // Five frames of kServiceFrame, long enough for a test to look before and after the delay.
    settings.latencySeconds = 0.1f;
    auto s = std::make_unique<LocalGamesService>(eng, settings);
    // Taken before the move, since s is empty afterwards; the engine owns the service from then
    // on, and the pointer is good as long as it stays installed.
    service = s.get();
    eng.setGames(std::move(s));
  }
  // The order matters: authenticate is refused when activate has not come before it.
  void start() {
    service->initialize({});
    service->activate();
    service->authenticate([this](bool ok) { signedIn = ok; });
  }
  void step(int frames = 1) { eng.stepFrames(frames, kServiceFrame); }
  void press(const char* path) {
    GameObject* g = eng.find(path);
    // Ends just this helper when the object is missing; the test that called it goes on.
    ASSERT_NE(g, nullptr) << path;
    g->getComponent<Button>()->click();
  }
};

TEST(LocalGamesService, TheQuestionsAnswerArrivesOnALaterFrameAfterTheLatency) {
  struct Case {
    const char* button;
    bool signedIn;
  };
  for (const Case& c : {Case{"GamesService_SignIn/Body/SignIn", true},
                        Case{"GamesService_SignIn/Body/NotNow", false}}) {
    Games g;
    g.start();
    g.step();
    ASSERT_NE(g.service->signInQuestion(), nullptr);
    EXPECT_FALSE(g.signedIn.has_value()) << "the player has not answered";
    g.press(c.button);
    EXPECT_FALSE(g.signedIn.has_value()) << "never inside the call that answered";
    // Three frames are 0.06 s, under the 0.1 s latency counted from the click; three more make
    // 0.12 s.
    g.step(3);
    EXPECT_FALSE(g.signedIn.has_value()) << "before the latency";
    g.step(3);
    ASSERT_TRUE(g.signedIn.has_value()) << c.button;
    EXPECT_EQ(*g.signedIn, c.signedIn);
    EXPECT_EQ(g.service->authenticated(), c.signedIn);
    EXPECT_EQ(g.eng.find("GamesService_SignIn"), nullptr) << "the question goes";
  }
}

TEST(LocalGamesService, SignInFailsWithoutNetworkActivationOrAPlayerToAnswer) {
  {
    Games offline;
    offline.eng.device().setReachability(Device::Reachability::NotReachable);
    offline.start();
    offline.step(10);
    // An empty optional does not equal false, so this also proves that an answer came.
    EXPECT_EQ(offline.signedIn, false);
    EXPECT_EQ(offline.service->signInQuestion(), nullptr) << "nothing is asked offline";
  }
  {
    Games unactivated;
    unactivated.service->authenticate([&](bool ok) { unactivated.signedIn = ok; });
    unactivated.step(10);
    EXPECT_EQ(unactivated.signedIn, false);
  }
  {
    // The question goes with its scene unanswered: refused.
    Games lost;
    lost.start();
    lost.step();
    lost.eng.destroy(*lost.service->signInQuestion());
    lost.step(10);
    EXPECT_EQ(lost.signedIn, false);
  }
  {
    Games refusing(LocalGamesSettings::SignIn::Refuse);
    refusing.start();
    refusing.step(10);
    EXPECT_EQ(refusing.signedIn, false);
  }
}

TEST(LocalGamesService, ScoresAreKeptInTheStoreBestTenDistinctHighestFirst) {
  Games g(LocalGamesSettings::SignIn::Accept);
  int accepted = 0;
  g.service->reportScore(50, "board", [&](bool ok) { accepted += ok; });
  g.step(10);
  EXPECT_EQ(accepted, 0) << "signed out: refused";
  EXPECT_TRUE(g.service->scores("board").empty());

  g.start();
  g.step(10);
  ASSERT_EQ(g.signedIn, true);
  for (int s : {30, 120, 30, 5, 70, 1, 2, 3, 4, 6, 7, 8, 9}) {
    g.service->reportScore(s, "board", [&](bool ok) { accepted += ok; });
  }
  // Too large for an int: it is kept as the largest one, 2147483647, and not wrapped round. The
  // callback may be null.
  g.service->reportScore(5000000000LL, "other", nullptr);
  g.step(10);
  // All thirteen reports are accepted, also the repeated 30 and the scores too low for the board.
  // Twelve are distinct, so the ten kept end at 3 and drop 2 and 1.
  EXPECT_EQ(accepted, 13);
  EXPECT_EQ(g.service->scores("board"), (std::vector<int>{120, 70, 30, 9, 8, 7, 6, 5, 4, 3}));
  EXPECT_EQ(g.eng.store().getInt("GamesService_board_0"), 120);
  EXPECT_EQ(g.service->scores("other"), (std::vector<int>{2147483647}));

  // A new client on the same store sees the same board.
  LocalGamesService again(g.eng);
  // This client was never signed in; reading kept scores does not ask for it.
  EXPECT_EQ(again.scores("board").front(), 120);
}

TEST(LocalGamesService, TheLeaderboardScreenListsTheKeptScoresWhenSignedIn) {
  Games g(LocalGamesSettings::SignIn::Accept);
  g.service->showLeaderboard("board");
  EXPECT_EQ(g.service->leaderboardScreen(), nullptr) << "signed out: nothing opens";
  g.start();
  g.step(10);
  g.service->showLeaderboard("board");
  ASSERT_NE(g.eng.find("GamesService_Leaderboard/Body/Empty"), nullptr);
  g.press("GamesService_Leaderboard/Body/Close");
  g.step();
  EXPECT_EQ(g.service->leaderboardScreen(), nullptr);

  g.service->reportScore(1234, "board", nullptr);
  g.service->reportScore(25, "board", nullptr);
  g.service->showLeaderboard("board");  // at once, before the reports' answers
  // One 0.02 s frame is under the 0.1 s latency, so the rows show that a score is stored when
  // reported and just its answer waits.
  g.step();
  auto textAt = [&](const char* path) {
    GameObject* o = g.eng.find(path);
    // A missing row gives a readable mismatch instead of a null access.
    return o ? o->getComponent<Text>()->text : std::string("(none)");
  };
  EXPECT_EQ(textAt("GamesService_Leaderboard/Body/Row0/Rank"), "1.");
  EXPECT_EQ(textAt("GamesService_Leaderboard/Body/Row0/Name"), "You");
  EXPECT_EQ(textAt("GamesService_Leaderboard/Body/Row0/Score"), "1234");
  EXPECT_EQ(textAt("GamesService_Leaderboard/Body/Row1/Score"), "25");
  EXPECT_EQ(g.eng.find("GamesService_Leaderboard/Body/Row2"), nullptr);
  EXPECT_TRUE(g.eng.ui().isShownOnScreen(*g.eng.find("GamesService_Leaderboard/Body/Close")));
}

// An engine the application gave no games service: requests fail on a later frame, as a real
// refusal would come, each is logged, and nothing opens on screen; setGames(nullptr) returns to it.
TEST(NoGamesService, AnEngineWithoutOneRefusesOnTheNextFrameAndOpensNothing) {
  Log::setEcho(false);
  Engine eng;
  // The first round uses an engine that was never given a service, the second one that had a
  // service installed and removed again.
  for (int round = 0; round < 2; ++round) {
    LogCapture log;
    std::vector<std::string> answers;
    // Fetched again in each round, because setGames replaces the object behind the reference.
    GamesService& games = eng.games();
    games.initialize({});
    games.activate();
    games.authenticate([&](bool ok) { answers.push_back(ok ? "signed in" : "refused"); });
    games.reportScore(5, "board", [&](bool ok) { answers.push_back(ok ? "kept" : "rejected"); });
    games.showLeaderboard("board");
    EXPECT_TRUE(answers.empty()) << "answered inside the call";
    eng.stepFrames(1, kServiceFrame);
    EXPECT_EQ(answers, (std::vector<std::string>{"refused", "rejected"}));
    EXPECT_FALSE(games.authenticated());
    EXPECT_TRUE(log.contains("Games service: none installed; sign-in fails"));
    EXPECT_TRUE(log.contains("score for board not reported"));
    EXPECT_TRUE(log.contains("leaderboard board not shown"));
    EXPECT_TRUE(eng.objects().empty()) << "a screen was opened";
    // Back to none after a stand-in was installed.
    eng.setGames(std::make_unique<LocalGamesService>(eng));
    eng.setGames(nullptr);
  }
}

TEST(LocalGamesSettings, ReadFromTheSettingsFileWithBadEntriesLoggedAndLeftAtTheirDefaults) {
  const auto file = std::filesystem::temp_directory_path() / "tiderun_games_settings.json";
  auto load = [&](const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // load reads it.
    std::ofstream(file) << text;
    return LocalGamesSettings::load(file);
  };
  LocalGamesSettings good =
      load(R"({"gamesService": {"signIn": "refuse", "latencySeconds": 0, "playerName": "Ana"}})");
  EXPECT_EQ(good.signIn, LocalGamesSettings::SignIn::Refuse);
  EXPECT_EQ(good.latencySeconds, 0.0f);
  EXPECT_EQ(good.playerName, "Ana");

  LogCapture log;
  LocalGamesSettings bad =
      load(R"({"gamesService": {"signIn": "yes", "latencySeconds": 99, "playerName": ""}})");
  EXPECT_EQ(bad.signIn, LocalGamesSettings::SignIn::Ask);
  EXPECT_EQ(bad.latencySeconds, LocalGamesSettings{}.latencySeconds);
  EXPECT_EQ(bad.playerName, "You");
  for (const char* key :
       {"gamesService.signIn", "gamesService.latencySeconds", "gamesService.playerName"}) {
    EXPECT_TRUE(log.contains(file.string() + ": " + key + ": ")) << key;
  }
  // Text that cannot be parsed at all gives the default as well, and load still returns.
  EXPECT_EQ(load("not json").signIn, LocalGamesSettings::SignIn::Ask);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace engine
