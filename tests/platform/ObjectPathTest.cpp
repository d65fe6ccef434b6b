// Object paths: one reading for scene references, the engine's find, scripts and tests.
#include "platform/core/ObjectPath.h"
#include "platform/engine/Engine.h"
#include "platform/playback/Script.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using tiderun::test::SceneTestContext;

namespace {

// Holds the objects its scene names by path.
class PathProbe : public Component {
 public:
  static void bindType(TypeBuilder<PathProbe>& t);
  std::vector<Ref<GameObject>> targets;
};

// Two trays of levels (the second hidden), a panel with a hidden child, and two crates of which
// only the second has a lid. Tags tell the objects apart.
constexpr const char* kScene = R"({"name": "paths", "objects": [
  {"name": "Tray", "tag": "tray0", "children": [
    {"name": "Level", "tag": "t0l0"}, {"name": "Level", "tag": "t0l1"}]},
  {"name": "Tray", "tag": "tray1", "active": false, "children": [
    {"name": "Level", "tag": "t1l0"}, {"name": "Level", "tag": "t1l1"},
    {"name": "Level", "tag": "t1l2"}]},
  {"name": "Panel", "tag": "panel", "children": [
    {"name": "Hidden", "tag": "hidden", "active": false, "children": [
      {"name": "Leaf", "tag": "leaf"}]}]},
  {"name": "Crate", "tag": "crate0"},
  {"name": "Crate", "tag": "crate1", "children": [{"name": "Lid", "tag": "lid"}]},
  {"name": "Probe", "components": [{"type": "PathProbe",
    "targets": ["Tray[1]/Level[2]", "/Tray/Level[1]", "Crate/Lid", "Panel/Hidden/Leaf"]}]}
]})";

std::string tagOf(const GameObject* g) { return g ? g->tag : "none"; }

class ObjectPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerComponent<PathProbe>("PathProbe");
    ASSERT_TRUE(ctx.loadText(kScene));
  }
  const std::vector<std::unique_ptr<GameObject>>& objects() { return ctx.engine().objects(); }
  SceneTestContext ctx;
};

}  // namespace

void PathProbe::bindType([[maybe_unused]] TypeBuilder<PathProbe>& t) {
  t.field("targets", &PathProbe::targets);
}

TEST_F(ObjectPathTest, NamesTheObjectItSays) {
  struct Case {
    const char* path;
    const char* tag;  // "none": names nothing
    bool valid;
  };
  const Case cases[] = {
      {"Tray", "tray0", true},
      {"Tray[0]", "tray0", true},
      {"Tray[1]", "tray1", true},  // a top-level object picked among those of its name
      {"/Tray[1]", "tray1", true},
      {"Tray/Level[1]", "t0l1", true},
      {"Tray[1]/Level[2]", "t1l2", true},  // found although hidden
      {"Panel/Hidden/Leaf", "leaf", true},
      {"Crate/Lid", "lid", true},       // a plain name tries each sibling of the name
      {"Tray/Level[2]", "t1l2", true},  // ... even at the top
      {"Crate[0]/Lid", "none", true},
      {"Tray[2]", "none", true},
      {"Tray[0]/Level[2]", "none", true},
      {"Tray/Level[3]", "none", true},
      {"Leaf", "none", true},  // top-level objects only
      {"Tray/Level[x]", "none", false},
      {"Tray/Level[2", "none", false},
      {"Tray/Level]", "none", false},
      {"Tray/Level[]", "none", false},
      {"Tray/Level[1]x", "none", false},
      {"Tray/[1]", "none", false},
      {"Tray/Level[1234567]", "none", false},
      {"Tray//Level", "none", false},
      {"Tray/", "none", false},
      {"", "none", false},
  };
  for (const Case& c : cases) {
    ObjectPath path(c.path);
    EXPECT_EQ(path.valid(), c.valid) << c.path;
    EXPECT_EQ(tagOf(path.findIn(objects())), c.tag) << c.path;
    EXPECT_EQ(tagOf(ctx.object(c.path)), c.tag) << c.path;
  }
}

TEST_F(ObjectPathTest, ThePlayersViewSkipsHiddenObjectsAndALoneNameSearchesEveryDepth) {
  struct Case {
    const char* path;
    const char* find;    // the engine's find: shown objects, a lone name at any depth
    const char* script;  // scripts: hidden ones too, a lone name at any depth
  };
  const Case cases[] = {
      {"Tray[1]/Level[2]", "none", "t1l2"},
      {"Tray[1]", "none", "tray1"},
      {"Panel/Hidden/Leaf", "none", "leaf"},
      {"Tray/Level[1]", "t0l1", "t0l1"},
      {"Leaf", "none", "leaf"},
      {"Level", "t0l0", "t0l0"},
      {"Lid", "lid", "lid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tagOf(ctx.engine().find(c.path)), c.find) << c.path;
    EXPECT_EQ(tagOf(ScriptRunner::findAny(ctx.engine(), c.path)), c.script) << c.path;
  }
}

TEST_F(ObjectPathTest, SceneReferencesReadTheSamePaths) {
  auto* probe = ctx.component<PathProbe>("Probe");
  ASSERT_NE(probe, nullptr);
  std::vector<std::string> tags;
  for (const Ref<GameObject>& t : probe->targets) tags.push_back(tagOf(t.get()));
  EXPECT_EQ(tags, (std::vector<std::string>{"t1l2", "t0l1", "lid", "leaf"}));
  EXPECT_EQ(ctx.loadError(R"({"name": "t", "objects": [{"name": "Tray"}, {"name": "P",
      "components": [{"type": "PathProbe", "targets": ["Tray[1]"]}]}]})"),
            "test.json: objects[1].components[0].targets[0]: no object at path 'Tray[1]'");
}

TEST_F(ObjectPathTest, ObjectsDestroyedThisFrameAreNeitherFoundNorCounted) {
  ctx.engine().destroy(*ctx.object("Tray[1]/Level[0]"));
  ctx.engine().destroy(*ctx.object("Tray"));
  EXPECT_EQ(tagOf(ctx.object("Tray")), "tray1");
  EXPECT_EQ(tagOf(ctx.object("Tray[0]/Level[0]")), "t1l1");
  EXPECT_EQ(tagOf(ctx.object("Tray[1]")), "none");
}

TEST(ObjectPath, NamesAnObjectBackAsAPath) {
  Engine engine;
  GameObject& canvas = engine.createObject("Canvas");
  GameObject& panel = engine.createObject("Panel", &canvas.transform());
  GameObject& title = engine.createObject("Title", &panel.transform());
  EXPECT_EQ(ObjectPath::of(title), "Canvas/Panel/Title");
  EXPECT_EQ(ObjectPath(ObjectPath::of(title)).findIn(engine.objects()), &title);
  EXPECT_EQ(ObjectPath::of(canvas), "Canvas");
}
