// The game-mode scenes play the gameplay scene's own courses and keep the player in the mode.
#include "platform/core/Log.h"
#include "platform/ui/Ui.h"
#include "progression/Script_ModeSelection.h"
#include "shell/LevelManager.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

using tiderun::test::SceneTestContext;

namespace {

// Scenes are picked by their position in build.json, counted from 0. An index past the end of the
// list gives an empty path instead of reading out of range.
std::string sceneFile(size_t index) {
  std::ifstream in(SceneTestContext::contentDirectory() / "build.json");
  auto list = nlohmann::json::parse(in).get<std::vector<std::string>>();
  return index < list.size() ? list[index] : std::string();
}

// Names come in child order, so comparing two lists also catches a course that was moved. A scene
// without the container gives an empty list.
std::vector<std::string> courses(SceneTestContext& ctx) {
  std::vector<std::string> names;
  engine::GameObject* container = ctx.object("Levels_Container");
  if (!container) return names;
  for (engine::Transform* t : container->transform().children())
    names.push_back(t->gameObject().name);
  return names;
}

}  // namespace

TEST(ModeScenes, BothModesPlayTheGameplayCoursesWithTheirSwitchAndStayInTheMode) {
  engine::Log::setEcho(false);
  std::vector<std::string> classicCourses;
  {
    // One scene controller at a time: the slot for the current one is process-wide.
    SceneTestContext classic;
    ASSERT_TRUE(classic.loadFile(sceneFile(1)));
    classicCourses = courses(classic);
  }
  // Without this floor, a missing container in both scenes would leave two empty lists that
  // compare equal below.
  ASSERT_GE(classicCourses.size(), 20u);

  struct Case {
    int index;
    bool timed, endless;
  };
  // The index serves twice: as the place in the build list to load, and as the LoadScene argument
  // a button needs to stay in the mode.
  for (const Case& c : {Case{3, true, false}, Case{4, false, true}}) {
    SCOPED_TRACE("scene " + std::to_string(c.index));
    SceneTestContext ctx;
    ASSERT_TRUE(ctx.loadFile(sceneFile(static_cast<size_t>(c.index))));
    EXPECT_EQ(courses(ctx), classicCourses);
    LevelManager* lm = LevelManager::Instance();
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->AllTimeBased, c.timed);
    EXPECT_EQ(lm->Endless, c.endless);
    int staying = 0;
    for (const auto& o : ctx.engine().objects()) {
      for (engine::Button* b : o->getComponents<engine::Button>()) {
        for (const engine::ButtonAction& a : b->onClick) {
          EXPECT_NE(a.operation, "PlayNext") << o->name << " would leave the mode";
          if (a.operation != "LoadScene" || a.argument.kind != engine::ArgKind::Int) continue;
          // 1 is the build position of the gameplay scene loaded above as the classic one.
          EXPECT_NE(a.argument.i, 1) << o->name << " would leave the mode";
          // Adds one on a match: in scene 3 an argument of 3 counts, while 0 passes uncounted.
          staying += a.argument.i == c.index;
        }
      }
    }
    EXPECT_GE(staying, 3) << "restart, retry and next stay in the mode";
  }
}

TEST(ModeScenes, TheMenusModeScreenOffersBothModesUnlocked) {
  engine::Log::setEcho(false);
  SceneTestContext menu;
  ASSERT_TRUE(menu.loadFile(sceneFile(0)));
  menu.step();
  auto* modes = menu.component<Script_ModeSelection>("ModeSelection");
  ASSERT_NE(modes, nullptr);
  // The exact count comes first, since the loop below would pass on an empty list.
  ASSERT_EQ(modes->Mode.size(), 2u);
  for (const auto& button : modes->Mode) EXPECT_TRUE(button->interactable);
}
