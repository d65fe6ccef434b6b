/*
 * Tests LeaderBoardManager by replacing the engine's games service with a recorder and playing the
 * service's part by hand. Board loads a small scene with the manager and its two message panels; a
 * press goes through LoginGameServices into FakeGames, which notes the call and keeps the
 * callback, and the test answers later through answerSignIn or the reports list. The login flag is
 * static and outlasts a scene, so Board clears it on the way in and out. The score a press reports
 * comes from the MyBalance key in the store.
 */
#include "gameplay/GameSettings.h"
#include "platform/device/Device.h"
#include "platform/games/GamesService.h"
#include "platform/store/KeyValueStore.h"
#include "progression/LeaderBoardManager.h"
#include "tests/progression/ProgressionWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace progression_test;

namespace {

// Records every call; the test decides when and how sign-in and reports answer.
class FakeGames : public engine::GamesService {
 public:
  std::vector<std::string> calls;
  std::function<void(bool)> signIn;
  // Filled in step with scores, so reports[i] answers the report that sent scores[i]. Entries stay
  // in the list after they are called.
  std::vector<std::function<void(bool)>> reports;
  std::vector<int64_t> scores;
  bool signedIn = false;

  void initialize(const engine::GamesClientConfig&) override { calls.push_back("initialize"); }
  void setDebugLogging(bool on) override { calls.push_back(on ? "debug on" : "debug off"); }
  void activate() override { calls.push_back("activate"); }
  void authenticate(std::function<void(bool)> done) override {
    calls.push_back("authenticate");
    signIn = std::move(done);
  }
  bool authenticated() const override { return signedIn; }
  void reportScore(int64_t score, const std::string& id, std::function<void(bool)> done) override {
    calls.push_back("report " + id);
    scores.push_back(score);
    reports.push_back(std::move(done));
  }
  void showLeaderboard(const std::string& id) override { calls.push_back("show " + id); }
  void update(float) override {}

  void answerSignIn(bool ok) {
    // The state changes before the callback runs, so code that asks authenticated() from inside it
    // gets the new answer. The exchange empties signIn before the call, so a callback that signs
    // in again does not have its new callback wiped. Call this only after authenticate(): an empty
    // std::function throws.
    signedIn = ok;
    std::exchange(signIn, nullptr)(ok);
  }
};

struct Board {
  World w;
  FakeGames* games = nullptr;
  LeaderBoardManager* lb = nullptr;

  Board() {
    LeaderBoardManager::IsLoginSucccessful = false;
    auto fake = std::make_unique<FakeGames>();
    // Taken before the move, because the engine owns the fake from the next line on; the pointer
    // must not be used after w is gone.
    games = fake.get();
    w.eng().setGames(std::move(fake));
    EXPECT_TRUE(w.ctx.loadText(R"({"name": "Menu", "objects": [
      {"name": "Leaderboard", "components": [{"type": "LeaderBoardManager",
        "Panel_loginFailed": "LoginFailed", "Panel_AskLogin": "AskLogin"}]},
      {"name": "LoginFailed", "active": false}, {"name": "AskLogin", "active": false}]})"));
    lb = w.ctx.component<LeaderBoardManager>("Leaderboard");
    w.step();
  }
  ~Board() { LeaderBoardManager::IsLoginSucccessful = false; }
  const std::string& id() const { return GameSettings::current().leaderboardId; }
};

}  // namespace

TEST(Leaderboard, OfflineThePressShowsTheFailedMessageForAMomentAndCallsNoClient) {
  Board b;
  b.w.eng().device().setReachability(engine::Device::Reachability::NotReachable);
  b.lb->LoginGameServices();
  EXPECT_TRUE(b.w.shown("LoginFailed"));
  EXPECT_TRUE(b.games->calls.empty());
  b.w.stepSeconds(1.0f);
  b.lb->ShowPanel_loginFailed();  // a second failure does not extend the message
  // 1.0 s and 0.56 s make 1.56 s since the press, enough for the first message to end. Had the
  // second call restarted the wait, only 0.56 s of it would have passed and the panel would still
  // be up.
  b.w.stepSeconds(0.56f);
  EXPECT_FALSE(b.w.shown("LoginFailed"));
  EXPECT_FALSE(LeaderBoardManager::IsLoginSucccessful);
}

TEST(Leaderboard, TheFirstPressSignsInAndReportsTheSecondAlsoOpensTheBoard) {
  Board b;
  b.w.eng().store().setInt("MyBalance", 1234);
  engine::LogCapture log;
  b.lb->LoginGameServices();
  EXPECT_TRUE(log.contains("Login Called"));
  EXPECT_EQ(b.games->calls,
            (std::vector<std::string>{"initialize", "debug on", "activate", "authenticate"}));
  EXPECT_FALSE(LeaderBoardManager::IsLoginSucccessful) << "not before the service answers";

  b.games->answerSignIn(true);
  EXPECT_TRUE(LeaderBoardManager::IsLoginSucccessful);
  EXPECT_EQ(b.w.eng().store().getInt("LoggedInToLeaderBoard"), 1);
  ASSERT_EQ(b.games->scores, (std::vector<int64_t>{1234}));
  EXPECT_TRUE(log.contains("Calling " + b.id() + " : 1234"));
  EXPECT_EQ(b.games->calls.back(), "report " + b.id()) << "the first press opens no board";

  b.games->reports[0](true);
  EXPECT_TRUE(log.contains(b.id() + " : 1234"));
  EXPECT_TRUE(log.contains("MyBalance = 1234"));

  b.games->calls.clear();
  // A new balance shows that the second press reads the store again instead of repeating 1234.
  // Only calls was cleared, so scores still holds the first report and the new one is at its back.
  b.w.eng().store().setInt("MyBalance", 1300);
  b.lb->LoginGameServices();
  EXPECT_EQ(b.games->calls, (std::vector<std::string>{"report " + b.id(), "show " + b.id()}));
  EXPECT_EQ(b.games->scores.back(), 1300);

  // Signed in, Login does nothing.
  b.games->calls.clear();
  b.lb->Login();
  EXPECT_TRUE(b.games->calls.empty());
}

TEST(Leaderboard, ARefusedSignInShowsTheMessageAndKeepsTheBoardShut) {
  Board b;
  b.w.eng().store().setInt("MyBalance", 10);
  b.lb->LoginGameServices();
  b.games->answerSignIn(false);
  EXPECT_TRUE(b.w.shown("LoginFailed"));
  EXPECT_FALSE(LeaderBoardManager::IsLoginSucccessful);
  EXPECT_FALSE(b.w.eng().store().hasKey("LoggedInToLeaderBoard"));
  b.w.stepSeconds(1.6f);
  EXPECT_FALSE(b.w.shown("LoginFailed"));

  b.games->calls.clear();
  // Both are static and can be called without a press, so they have to check the login themselves.
  // After the refusal the flag and authenticated() are both false.
  LeaderBoardManager::ShowLeaderBoard(b.id());
  LeaderBoardManager::SubmitScore(5, b.id(), nullptr);
  EXPECT_TRUE(b.games->calls.empty()) << "signed out: no report and no board";
}

TEST(Leaderboard, ScoresAreReportedTruncatedTowardZero) {
  Board b;
  b.lb->LoginGameServices();
  b.games->answerSignIn(true);
  EXPECT_EQ(b.games->scores, (std::vector<int64_t>{0})) << "no balance yet reads 0";
  // Truncation differs from rounding for 12.9 (12, not 13) and from flooring for -3.7 (-3, not
  // -4).
  for (float s : {12.9f, -3.7f}) LeaderBoardManager::SubmitScore(s, b.id(), nullptr);
  EXPECT_EQ(b.games->scores, (std::vector<int64_t>{0, 12, -3}));
  b.games->reports[0](false);  // a failed report is dropped without a word
}

TEST(Leaderboard, TheAskPanelShowsForAMoment) {
  Board b;
  b.lb->ShowPanel_AskForLogin();
  EXPECT_TRUE(b.w.shown("AskLogin"));
  b.w.stepSeconds(1.56f);
  EXPECT_FALSE(b.w.shown("AskLogin"));
}
