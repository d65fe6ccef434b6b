// The shipped game driven headless through its screens: the back key after each of them, and the
// records a player sees of a finished course.
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tiderun::test;

TEST(ScreensSession, TheBackKeyAfterEveryScreen) {
  TempDir data;
  std::filesystem::path script = scriptFixture("back_key.txt");
  // No ad reaches the screens, so none covers a button the back key should press.
  RunResult r = runTiderun({"--headless", "--data-dir", data.path().string(), "--seed", "1",
                            "--ad-offline", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
  std::ifstream in(data / "analytics.jsonl");
  std::stringstream events;
  events << in.rdbuf();
  EXPECT_NE(events.str().find("PauseClicked"), std::string::npos) << "back paused play";
  EXPECT_NE(events.str().find("ResumedFromPause"), std::string::npos) << "and continued it";
}

TEST(ScreensSession, TheCompletionPanelOnAnUntimedAndATimedCourse) {
  TempDir data;
  std::filesystem::path script = scriptFixture("completion_panel.txt");
  RunResult r = runTiderun({"--headless", "--data-dir", data.path().string(), "--seed", "1",
                            "--ad-offline", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << tailOf(r.err);
}
