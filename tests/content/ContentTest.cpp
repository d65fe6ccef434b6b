// The shipped scenes and prefabs load cleanly and run.
#include "gameplay/CheckPoint.h"
#include "gameplay/GameSettings.h"
#include "gameplay/ObstacleController.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "progression/BallUnlockScript.h"
#include "shell/LevelManager.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>
#include <vector>

using tiderun::test::SceneTestContext;

namespace {

std::vector<std::string> buildList() {
  std::ifstream in(SceneTestContext::contentDirectory() / "build.json");
  auto list = nlohmann::json::parse(in);
  return list.get<std::vector<std::string>>();
}

}  // namespace

// What the loader refuses fails the load; what it only logs is as much a slip in a shipped file.
TEST(ContentTest, EveryBuiltSceneLoadsWithoutAWarning) {
  auto scenes = buildList();
  ASSERT_GE(scenes.size(), 3u) << "menu, gameplay and the screen between them";
  for (const std::string& scene : scenes) {
    SceneTestContext ctx;
    // The build settings name their links once when first read; that line is not the scene's.
    GameSettings::current();
    engine::LogCapture log;
    EXPECT_TRUE(ctx.loadFile(scene)) << scene;
    for (const std::string& line : log.lines()) ADD_FAILURE() << scene << ": " << line;
  }
}

// Courses and environments are placed into the gameplay scene as prefabs; each is loaded the same
// way here, beside the scene objects a course names, so a warning points at its own file.
TEST(ContentTest, EveryPrefabCourseAndEnvironmentLoadsWithoutAWarning) {
  int files = 0;
  for (const char* folder : {"prefabs", "courses", "environments"}) {
    for (auto& entry :
         std::filesystem::directory_iterator(SceneTestContext::contentDirectory() / folder)) {
      std::string prefab = std::string(folder) + "/" + entry.path().filename().string();
      SceneTestContext ctx;
      engine::LogCapture log;
      std::string scene = R"({"name": "p", "objects": [
        {"name": "CheckPoints", "components": [{"type": "CheckPointController"}]},
        {"prefab": ")" + prefab +
                          R"("}]})";
      EXPECT_TRUE(ctx.loadText(scene, prefab)) << prefab;
      for (const std::string& line : log.lines()) ADD_FAILURE() << prefab << ": " << line;
      ++files;
    }
  }
  EXPECT_GE(files, 32 + 2) << "every course and the two effect prefabs";
}

TEST(ContentTest, EveryBuiltSceneRunsTenSecondsWithoutErrors) {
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

// Every course starts the ball on solid ground, with a checkpoint to return to and a boat to reach.
// One test per course, so that the courses spread over the program's shards.
class EveryCourse : public ::testing::TestWithParam<int> {};

TEST_P(EveryCourse, StartsOnGroundWithACheckpointAndABoat) {
  const int level = GetParam();
  SceneTestContext ctx;
  ctx.engine().store().setInt("MySelected_Level", level);
  ctx.engine().store().setInt("HowToPlay", 1);
  ASSERT_TRUE(ctx.loadFile("scenes/gameplay.json"));
  engine::GameObject* container = ctx.object("Levels_Container");
  ASSERT_NE(container, nullptr);
  const auto& courses = container->transform().children();
  ASSERT_LT(level, static_cast<int>(courses.size()));
  engine::GameObject* course = &courses[level]->gameObject();
  ctx.step(250);  // countdown over, five seconds without input
  EXPECT_TRUE(course->activeInHierarchy());
  engine::GameObject* ball = ctx.object("Ball");
  ASSERT_NE(ball, nullptr);
  EXPECT_GT(ball->transform().position().y, 0.2f) << "the ball rests on the start deck";
  auto* lm = ctx.component<LevelManager>("Controller");
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->Attempt, 0);
  EXPECT_TRUE(lm->Is_GameStarted);
  int boats = 0, checkpoints = 0;
  std::vector<engine::GameObject*> stack{course};
  while (!stack.empty()) {
    engine::GameObject* g = stack.back();
    stack.pop_back();
    boats += g->compareTag("Boat") ? 1 : 0;
    checkpoints += g->getComponent<CheckPoint>() ? 1 : 0;
    for (engine::Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
  }
  EXPECT_EQ(boats, 1);
  EXPECT_GE(checkpoints, 1);
}

INSTANTIATE_TEST_SUITE_P(ContentTest, EveryCourse, ::testing::Range(0, 32),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Course" + std::to_string(info.param + 1);
                         });

TEST(ContentTest, TheGameplaySceneHoldsFourTraysOfEightCourses) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.loadFile("scenes/gameplay.json"));
  engine::GameObject* container = ctx.object("Levels_Container");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->transform().children().size(), 32u);
}

// A back-and-forth obstacle turns at plus and minus Max of its local origin; one placed outside
// that range would drift off across the course.
TEST(ContentTest, EveryShuttlingObstacleStartsWithinItsStroke) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.loadFile("scenes/gameplay.json"));
  int checked = 0;
  for (auto* o : ctx.engine().findObjectsOfType<ObstacleController>(true)) {
    struct Axis {
      bool on;
      engine::Ref<engine::Transform> t;
      int index;
    };
    for (Axis a :
         {Axis{o->Mx, o->X_Axis, 0}, Axis{o->My, o->Y_Axis, 1}, Axis{o->Mz, o->Z_Axis, 2}}) {
      if (!a.on) continue;
      ASSERT_TRUE(a.t) << o->gameObject().name;
      float p = a.t->localPosition()[a.index];
      EXPECT_LE(std::abs(p), o->Max + 1e-4f) << o->gameObject().name << " axis " << a.index;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

// Scenes name some progress keys as data: a button list's unlock key is built from each button's
// object name, and a skin tile carries its key name. The level and item lists must build the very
// keys that completion and the shop write, and no two tiles (nor a tile and a game key) may share
// one.
TEST(ContentTest, KeysTheScenesNameAreTheKeysTheGameWrites) {
  const auto scenes = buildList();
  {
    SceneTestContext ctx;
    ASSERT_TRUE(ctx.loadFile(scenes.at(0)));
    auto controllers = ctx.engine().findObjectsOfType<LevelManager>(true);
    ASSERT_EQ(controllers.size(), 1u);
    const LevelManager& lm = *controllers[0];
    ASSERT_FALSE(lm.LevelButton.empty());
    ASSERT_FALSE(lm.ItemButton.empty());
    for (size_t i = 0; i < lm.LevelButton.size(); ++i) {
      ASSERT_TRUE(lm.LevelButton[i]) << "level button " << i;
      EXPECT_EQ(progress::ButtonUnlocked.name(lm.LevelButton[i]->gameObject().name, i),
                progress::Unlocked_Level.name(i));
    }
    for (size_t i = 0; i < lm.ItemButton.size(); ++i) {
      ASSERT_TRUE(lm.ItemButton[i]) << "item button " << i;
      EXPECT_EQ(progress::ButtonUnlocked.name(lm.ItemButton[i]->gameObject().name, i),
                progress::Unlocked_Item.name(i));
    }
  }
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.loadFile(scenes.at(2)));
  auto tiles = ctx.engine().findObjectsOfType<BallUnlockScript>(true);
  ASSERT_GE(tiles.size(), 2u);
  std::set<std::string> names;
  for (const BallUnlockScript* tile : tiles) {
    for (const std::string& key : {progress::SkinUnlocked.name(tile->prefName),
                                   progress::SkinSelected.name(tile->prefName)}) {
      EXPECT_TRUE(names.insert(key).second) << "two tiles share the key " << key;
    }
  }
  for (const progress::IntKey& key :
       {progress::MySelected_Level, progress::MyBalance, progress::LevelDisplayNo,
        progress::HowToPlay, progress::LevelTray_index, progress::Total_UnlockedItems,
        progress::MySelected_Item, progress::Music, progress::Sound, progress::Vibration,
        progress::ControllerId, progress::PolicyAccept, progress::ConsentAccept,
        progress::ConsentSet, progress::MySelected_Mode, progress::selectRandom,
        progress::LoggedInToLeaderBoard}) {
    EXPECT_EQ(names.count(std::string(key.name)), 0u) << "a skin tile takes the key " << key.name;
  }
}
