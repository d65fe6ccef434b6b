// The shipped scenes and prefabs load cleanly and run.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "tests/support/SceneTestContext.h"

using tiderun::test::SceneTestContext;

namespace {

std::vector<std::string> buildList() {
  std::ifstream in(SceneTestContext::contentDirectory() / "build.json");
  auto list = nlohmann::json::parse(in);
  return list.get<std::vector<std::string>>();
}

}  // namespace

TEST(ContentTest, EveryBuiltSceneLoads) {
  engine::Log::setEcho(false);
  auto scenes = buildList();
  ASSERT_GE(scenes.size(), 3u) << "menu, gameplay and the screen between them";
  for (const std::string& scene : scenes) {
    SceneTestContext ctx;
    EXPECT_TRUE(ctx.loadFile(scene)) << scene;
  }
}

TEST(ContentTest, EveryPrefabLoadsAsAScene) {
  engine::Log::setEcho(false);
  for (auto& entry : std::filesystem::directory_iterator(SceneTestContext::contentDirectory() / "prefabs")) {
    std::ifstream in(entry.path());
    std::string prefab((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SceneTestContext ctx;
    std::string scene = R"({"name": "p", "objects": [)" + prefab + "]}";
    EXPECT_TRUE(ctx.loadText(scene, entry.path().filename().string())) << entry.path();
  }
}

TEST(ContentTest, EveryBuiltSceneRunsTenSecondsWithoutErrors) {
  engine::Log::setEcho(false);
  for (const std::string& scene : buildList()) {
    SceneTestContext ctx;
    if (!ctx.loadFile(scene)) {
      ADD_FAILURE() << scene << " did not load";
      continue;
    }
    engine::LogCapture log;
    ctx.step(500);
    for (const std::string& line : log.lines()) {
      EXPECT_EQ(line.find("no operation"), std::string::npos) << scene << ": " << line;
      EXPECT_EQ(line.find("missing"), std::string::npos) << scene << ": " << line;
    }
  }
}
