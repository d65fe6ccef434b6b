// The shipped game driven headless through its own screens, as a first-time player would.
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

using namespace tiderun::test;

TEST(FirstSession, PolicyMenuCourseChoiceTutorialAndTheFirstCourse) {
  TempDir data;
  std::filesystem::path script =
      std::filesystem::path(TIDERUN_SOURCE_DIR) / "tests/fixtures/scripts/first_session.txt";
  RunResult r = runTiderun({"--headless", "--data-dir", data.path().string(), "--seed", "1",
                            "--script", script.string()});
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  EXPECT_NE((r.out + r.err).find("scene GamePlay"), std::string::npos)
      << "the run ends in the course";
}

// The first course on a fresh data folder, with a fall into the water on the way and the ball
// pushed on against the boat's bow long after the finish.
TEST(FirstSession, WholeFirstCourseWithAFallAndTheBoatHoldingTheBall) {
  TempDir data;
  std::filesystem::path script =
      std::filesystem::path(TIDERUN_SOURCE_DIR) / "tests/fixtures/scripts/whole_course.txt";
  RunResult r = runTiderun({"--headless", "--data-dir", data.path().string(), "--seed", "1",
                            "--script", script.string()});
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  EXPECT_NE((r.out + r.err).find("I am in ReSpawn"), std::string::npos)
      << "the fall respawned the ball";
}
