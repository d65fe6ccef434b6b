// The shipped game driven headless around its courses: skins, the shop, both game modes and the
// leaderboard, as a player would reach them from the menu.
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tiderun::test;

TEST(ProgressionSession, SkinShopBothModesAndTheLeaderboard) {
  TempDir data;
  std::filesystem::path script = scriptFixture("progression_session.txt");
  // No ad reaches the screens, so none covers a button the script presses.
  RunResult r = runTiderun({"--headless", "--verbose", "--data-dir", data.path().string(), "--seed",
                            "1", "--ad-offline", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
  EXPECT_NE((r.out + r.err).find("GamesService: showing leaderboard tiderun_coins"),
            std::string::npos);
}

TEST(ProgressionSession, ARewardedVideoUnlocksABallOnTheSkinScreen) {
  TempDir data;
  std::filesystem::path script = scriptFixture("skin_video.txt");
  RunResult r = runTiderun({"--headless", "--data-dir", data.path().string(), "--seed", "1",
                            "--ad-fill-rate", "1", "--ad-load-failure", "0", "--ad-show-failure",
                            "0", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
}

TEST(ProgressionSession, OfflineTheLeaderboardButtonOnlyShowsTheSignInFailure) {
  TempDir data;
  const std::filesystem::path script = data / "offline.txt";
  {
    std::ofstream out(script);
    out << "click Canvas/Panel_PrivacyPolicy/Body/Accept\n"
           "click Canvas/Panel_Menu/Leaderboard\n"
           "expect shown Canvas/Panel_LoginFailed\n"
           "wait 1.6\n"
           "expect hidden Canvas/Panel_LoginFailed\n";
  }
  RunResult r = runTiderun({"--headless", "--verbose", "--offline", "--data-dir",
                            data.path().string(), "--script", script.string()});
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
  EXPECT_EQ((r.out + r.err).find("Login Called"), std::string::npos) << "no sign-in is tried";
}
