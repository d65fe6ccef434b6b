// Every test context starts from the records of a fresh process, whatever the test before it left.
#include "platform/core/Random.h"
#include "tests/shell/ShellContext.h"

#include <gtest/gtest.h>

#include <memory>

using shell_test::ShellContext;

namespace {

struct SilentVideo : RewardedVideoProvider {
  void ShowRewardedAd(std::function<void()>, std::function<void()>) override {}
};

}  // namespace

TEST(ShellContext, StartsFromFreshProcessRecordsAndLeavesNoProviderBehind) {
  const float firstDraw = [] {
    ShellContext fresh;
    return engine::Random::value();
  }();
  SilentVideo video;
  {
    ShellContext earlier;
    auto& lm = earlier.controller([](LevelManager& m) { m.IsGamePlay = true; });
    earlier.step();
    lm.Pause();  // raises the panel flag and reports
    Game_Manager::Instance().Is_Story = true;
    Game_Manager::Instance().Instructions = "Go";
    GameManager::Instance().materialsToApply = {std::make_shared<engine::Material>()};
    AdCommands::record("ShowBanner");
    AdCommands::setRewardedVideoProvider(&video);
    engine::Random::value();
    ASSERT_TRUE(Game_Manager::Instance().IsPopup);
    ASSERT_FALSE(AnalyticsReporter::reports().empty());
  }
  EXPECT_EQ(AdCommands::rewardedVideoProvider(), nullptr) << "the provider outlived its test";

  ShellContext w;
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
  EXPECT_FALSE(Game_Manager::Instance().Is_Story);
  EXPECT_EQ(Game_Manager::Instance().Instructions, "");
  EXPECT_TRUE(GameManager::Instance().materialsToApply.empty());
  EXPECT_TRUE(AdCommands::recorded().empty());
  EXPECT_TRUE(AnalyticsReporter::reports().empty());
  EXPECT_EQ(engine::Random::value(), firstDraw);
}
