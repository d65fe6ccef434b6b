// Every test context starts from the records of a fresh process, whatever the test before it left.
#include "gameplay/GameSettings.h"
#include "gameplay/MaterialList.h"
#include "platform/core/Random.h"
#include "progression/LeaderBoardManager.h"
#include "progression/SafeAreaDetection.h"
#include "services/RewardedVideo.h"
#include "tests/shell/ShellContext.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using shell_test::ShellContext;

namespace {

struct SilentVideo : RewardedVideoProvider {
  void ShowRewardedAd(std::function<void()>, std::function<void()>) override {}
};

// Whatever an earlier test leaves in every process-wide record it can reach.
void dirtyEveryRecord(ShellContext& earlier, SilentVideo& video) {
  auto& lm = earlier.controller([](LevelManager& m) { m.IsGamePlay = true; });
  earlier.step();
  lm.Pause();                   // raises the panel flag and reports
  lm.Ad_Handler("ShowBanner");  // an ad command
  Game_Manager::Instance().Is_Story = true;
  Game_Manager::Instance().Instructions = "Go";
  GameManager::Instance().materialsToApply = {std::make_shared<engine::Material>()};
  AdCommands::setRewardedVideoProvider(&video);
  LeaderBoardManager::IsLoginSucccessful = true;
  RewardedVideo::FirstTimeFlag = true;
  RewardedVideo::adUnitId = "left-behind";
  GameSettings changed;
  changed.leaderboardId = "left-behind";
  GameSettings::setCurrent(changed);
  SafeAreaDetection::OnSafeAreaChanged.add([](engine::Rect) {});
  earlier.add<MaterialList>("Materials");
  earlier.step();
  engine::Random::value();
  ASSERT_TRUE(Game_Manager::Instance().IsPopup);
  ASSERT_FALSE(tiderun::test::analyticsReports().empty());
  ASSERT_FALSE(tiderun::test::adCommands().empty());
  ASSERT_NE(MaterialList::Instance(), nullptr);
}

}  // namespace

TEST(ShellContext, StartsFromFreshProcessRecordsAndLeavesNoProviderBehind) {
  const float firstDraw = [] {
    ShellContext fresh;
    return engine::Random::value();
  }();
  const std::string settingsLeaderboard = [] {
    ShellContext fresh;
    return GameSettings::current().leaderboardId;
  }();
  SilentVideo video;
  {
    ShellContext earlier;
    dirtyEveryRecord(earlier, video);
  }
  EXPECT_EQ(AdCommands::rewardedVideoProvider(), nullptr) << "the provider outlived its test";

  ShellContext w;
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
  EXPECT_FALSE(Game_Manager::Instance().Is_Story);
  EXPECT_EQ(Game_Manager::Instance().Instructions, "");
  EXPECT_TRUE(GameManager::Instance().materialsToApply.empty());
  EXPECT_TRUE(tiderun::test::adCommands().empty());
  EXPECT_TRUE(tiderun::test::analyticsReports().empty());
  EXPECT_FALSE(LeaderBoardManager::IsLoginSucccessful);
  EXPECT_FALSE(RewardedVideo::FirstTimeFlag);
  EXPECT_EQ(RewardedVideo::adUnitId, "");
  EXPECT_EQ(GameSettings::current().leaderboardId, settingsLeaderboard);
  EXPECT_TRUE(SafeAreaDetection::OnSafeAreaChanged.empty());
  EXPECT_EQ(MaterialList::Instance(), nullptr);
  EXPECT_EQ(engine::Random::value(), firstDraw);
}

// Process-wide storage in a game folder (a static member, a function-local static, a global of a
// source file) is a record a test can leave behind; its file, or the header and source pair it
// belongs to, registers a reset. Handles to scene objects need none: they read empty once their
// target is gone with its engine.
TEST(ProcessRecords, EveryFileThatKeepsProcessWideStateRegistersItsReset) {
  namespace fs = std::filesystem;
  const std::regex member(
      R"(^\s*(inline\s+)?static\s+(?!constexpr\b|const\b|void\b)[^;(){}=]*[\w>*&]\s+\w+\s*(=[^;]*|\{[^;]*\})?;)");
  const std::regex local(
      R"(^\s+static\s+(?!constexpr\b|const\b)[\w:<>,*& ]+?\s+\*?\w+\s*(=|\{|;))");
  const std::regex global(R"(^[A-Za-z_][\w:<>,* ]*?\s+\*?g_\w+\s*(=|\{|;))");
  const auto read = [](const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::map<fs::path, std::vector<std::string>> keepers;  // file without extension -> lines
  const fs::path root = tiderun::test::SceneTestContext::sourceDirectory();
  for (const char* folder : {"gameplay", "shell", "progression", "services", "autoplay"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        if (line.find("engine::Ref<") != std::string::npos) continue;
        if (std::regex_search(line, member) || std::regex_search(line, local) ||
            std::regex_search(line, global)) {
          fs::path stem = entry.path();
          keepers[stem.replace_extension()].push_back(line);
        }
      }
    }
  }
  ASSERT_FALSE(keepers.empty()) << "the scan found nothing at all under " << root;
  for (const auto& [stem, lines] : keepers) {
    std::string text;
    for (const char* ext : {".h", ".cpp"}) {
      fs::path file = stem;
      if (fs::exists(file.replace_extension(ext))) text += read(file);
    }
    EXPECT_NE(text.find("ProcessRecords::add"), std::string::npos)
        << stem.lexically_relative(root) << " keeps process-wide state but registers no reset:\n  "
        << lines.front();
  }
}
