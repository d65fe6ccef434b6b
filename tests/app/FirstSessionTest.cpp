// The shipped game driven headless through its own screens, as a first-time player would.
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

using namespace tiderun::test;

TEST(FirstSession, PolicyMenuCourseChoiceTutorialAndTheFirstCourse) {
  TempDir data;
  std::filesystem::path script =
      std::filesystem::path(TIDERUN_SOURCE_DIR) / "tests/fixtures/scripts/first_session.txt";
  RunResult r = runTiderun({"--headless", "--data-dir", data.path().string(), "--seed", "1",
                            "--ad-fill-rate", "1", "--ad-load-failure", "0", "--ad-show-failure",
                            "0", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  EXPECT_NE((r.out + r.err).find("scene GamePlay"), std::string::npos)
      << "the run ends in the course";
}
