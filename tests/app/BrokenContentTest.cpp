// The game starts from a content folder with broken files in it.
#include "platform/core/SourceTree.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tiderun::test::runTiderun;
using tiderun::test::TempDir;

// One broken shipped file must not keep the game from starting: the menu loads and says what.
TEST(Content, TheMenuStartsWithABrokenIconAndAMissingSound) {
  TempDir data;
  const fs::path content = data / "content";
  fs::copy(engine::sourceTree() / "content", content, fs::copy_options::recursive);
  std::ofstream(content / "sprites" / "gear.png", std::ios::trunc) << "not a picture";
  fs::remove(content / "audio" / "click.wav");
  auto r = runTiderun(
      {"--headless", "--scene", "0", "--frames", "5", "--data-dir", (data / "save").string()},
      {"TIDERUN_CONTENT_DIR=" + content.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("picture '" + (content / "sprites" / "gear.png").string() +
                       "' is not a PNG picture; drawing a placeholder"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("sound '" + (content / "audio" / "click.wav").string() +
                       "' not found; playing silence"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("scene MainMenu"), std::string::npos) << r.out;
}

}  // namespace
