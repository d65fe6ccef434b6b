/*
 * Covers the two ways LevelManager loads. Loading by index goes through the engine's build list
 * and replaces the scene, with a progress display after a real-time wait. Loading by name stays in
 * the same scene, runs a timed bar and then switches the manager between its menu and gameplay
 * modes. The tests step through each load and sample the labels, bars and flags on the way.
 */
#include "tests/shell/ShellContext.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace shell_test;

namespace {

// Writes a scene without objects to the temporary directory; "menu" gives {"name": "menu",
// "objects": []}. The stream is a temporary that closes at the end of its statement, so the file
// is complete when the path is returned.
std::filesystem::path writeScene(const std::string& name) {
  auto path = std::filesystem::temp_directory_path() / ("tiderun_shell_" + name + ".json");
  std::ofstream(path) << R"({"name": ")" << name << R"(", "objects": []})";
  return path;
}

TEST(SceneLoad, ProgressReadsAsPercentAndFillsAfterTheRealTimeWait) {
  ShellContext w;
  w.engine().setBuildList({writeScene("menu").string(), writeScene("gameplay").string()});
  // Spreading the load over ten frames gives the progress values in between, without which 50%
  // might never be seen.
  w.engine().setAsyncLoadFrames(10);
  auto& loadingPanel = w.hidden("Loading");
  auto& percent = w.add<engine::Text>("Percent");
  auto& bar = w.add<engine::Image>("Bar");
  auto& spin = w.add<engine::Image>("Spin");
  auto& picture = w.add<engine::Image>("Picture");
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->width = 64;
  auto& lm = w.controller([&](LevelManager& m) {
    m.Panel_Loading = &loadingPanel;
    m.loading_Percentage_Display = &percent;
    m.Loading_Bar = &bar;
    m.Loading_Spin = &spin;
    m.Loading = &picture;
    m.Loading_Texture = {sprite};
  });
  w.step();
  w.time().setTimeScale(0);  // a load started from the pause panel still runs
  lm.LoadScene(1);
  EXPECT_EQ(w.time().timeScale(), 1.0f);
  EXPECT_TRUE(loadingPanel.activeSelf());
  EXPECT_EQ(picture.sprite, sprite);
  EXPECT_TRUE(tiderun::test::analyticsReports().empty());  // only the menu load is reported

  // The old scene's objects go away when the new scene takes over. These references then test
  // false, while the plain C++ references above must no longer be used.
  engine::Ref<engine::Text> percentRef(&percent);
  engine::Ref<engine::Image> barRef(&bar), spinRef(&spin);
  w.stepSeconds(3.9f);
  EXPECT_EQ(percent.text, "");
  struct Shown {
    std::string text;
    float bar, spin;
  };
  std::vector<Shown> seen;
  for (int i = 0; i < 400 && percentRef; ++i) {
    w.step();
    // Tested again after the step, because that step may be the one that replaced the scene.
    if (percentRef) seen.push_back({percentRef->text, barRef->fillAmount, spinRef->fillAmount});
  }
  EXPECT_FALSE(percentRef) << "the new scene replaced the old one";
  EXPECT_EQ(w.engine().activeSceneIndex(), 1);
  auto half =
      std::find_if(seen.begin(), seen.end(), [](const Shown& s) { return s.text == "50%"; });
  ASSERT_NE(half, seen.end());
  EXPECT_NEAR(half->bar, 0.5f, 1e-3f);
  EXPECT_NEAR(half->spin, 0.5f, 1e-3f);
}

// The report is made inside the call, with no step needed, and carries the selected level as text.
TEST(SceneLoad, MenuLoadIsReported) {
  ShellContext w;
  auto& lm = w.controller();
  lm.MySelected_Level = 4;
  lm.LoadScene(0);
  ASSERT_EQ(tiderun::test::analyticsReports().size(), 1u);
  EXPECT_EQ(tiderun::test::analyticsReports()[0].event, "MovedToMainMenuFromGameplay");
  EXPECT_EQ(tiderun::test::analyticsReports()[0].value, "4");
}

TEST(NamedLoad, RunsThreeSecondsThenTheSecondCompletesAtOnce) {
  ShellContext w;
  w.store().setInt("HowToPlay", 1);
  auto& loadingPanel = w.hidden("Loading");
  auto& percent = w.add<engine::Text>("Percent");
  auto& bar = w.add<engine::Image>("Bar");
  auto& lm = w.controller([&](LevelManager& m) {
    m.IsMenu = true;
    m.Panel_Loading = &loadingPanel;
    m.loading_Percentage_Display = &percent;
    m.Loading_Bar = &bar;
  });
  w.step();
  engine::LogCapture log;
  lm.LoadScene(std::string("GamePlay"));
  EXPECT_TRUE(loadingPanel.activeSelf());
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  w.stepSeconds(1);
  // One of three seconds has passed, so the text reads 33% and the bar stands at a third.
  EXPECT_EQ(percent.text, "33%");
  EXPECT_NEAR(bar.fillAmount, 1.0f / 3, 0.01f);
  // This brings the total to 2.9 s, just short of the end, and the next 0.2 s passes it.
  w.stepSeconds(1.9f);
  EXPECT_FALSE(lm.IsGamePlay);
  w.stepSeconds(0.2f);
  EXPECT_TRUE(lm.IsGamePlay);
  EXPECT_FALSE(lm.is_Loading);
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
  EXPECT_EQ(log.count("here i am"), 1u);
  w.stepSeconds(2.1f);
  EXPECT_FALSE(loadingPanel.activeSelf());  // gameplay entry hides it two seconds later

  lm.LoadScene(std::string("MainMenu"));
  w.step();
  EXPECT_TRUE(lm.IsMenu);
  EXPECT_EQ(log.count("here i am"), 2u);
  // Longer than the two seconds after which the gameplay entry hid the panel, so a hide with the
  // same delay would be noticed.
  w.stepSeconds(3);
  EXPECT_TRUE(loadingPanel.activeSelf());  // the menu entry leaves it shown
}

TEST(NamedLoad, UnknownNameOnlyEndsTheLoad) {
  ShellContext w;
  auto& lm = w.controller([](LevelManager& m) { m.IsMenu = true; });
  w.step();
  lm.LoadScene(std::string("Shop"));
  // Just past the three-second run, so the load has ended, yet neither mode flag has changed.
  w.stepSeconds(3.2f);
  EXPECT_FALSE(lm.is_Loading);
  EXPECT_TRUE(lm.IsMenu);
  EXPECT_FALSE(lm.IsGamePlay);
}

}  // namespace
