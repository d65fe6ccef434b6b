/*
 * Loads scenes from JSON text or fixture files through the engine and compares the resulting
 * objects, references, assets, log lines and error messages with exact expectations. Two
 * components defined here stand in for game code: one records the calls made on it, the other
 * offers members of many kinds for the loader to fill. Their bindType functions supply the names
 * that the JSON uses, and the fixture registers both types before a test body loads a scene. The
 * error suites keep short JSON fragments in tables and splice them into a small scene, so the
 * object order in that scene decides the path expected in each message.
 */
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/SceneLoader.h"
#include "platform/ui/Ui.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using tiderun::test::SceneTestContext;

namespace {

// Shared by all tests in the process and not reset between them, so a test has to compare it with
// a value it saved earlier instead of expecting a fixed number.
int g_receiverCreates = 0;

// Writes each bound call into calls as text, operation name first, so one vector comparison checks
// which operations ran, with what argument and in what order.
class SceneReceiver : public Component {
 public:
  static void bindType(TypeBuilder<SceneReceiver>& t);
  std::vector<std::string> calls;
  void onCreate() override { ++g_receiverCreates; }
  void Ping() { calls.push_back("Ping"); }
  void SetInt(int v) { calls.push_back("SetInt " + std::to_string(v)); }
  // std::to_string prints a float with six decimals, so 2.5 is recorded as "SetFloat 2.500000".
  // Expectations build their text with the same function.
  void SetFloat(float v) { calls.push_back("SetFloat " + std::to_string(v)); }
  void OnlyFloat(float v) { calls.push_back("OnlyFloat " + std::to_string(v)); }
  void SetText(const std::string& v) { calls.push_back("SetText " + v); }
  // A null object is recorded as "null" and not dereferenced, so a lost reference shows up as a
  // wrong entry in calls instead of a crash.
  void SetTarget(GameObject* g) {
    calls.push_back("SetTarget " + (g ? g->name : std::string("null")));
  }
  // The word class in the parameter also declares SceneProbe in this namespace, which is needed
  // because its definition comes further down.
  void TakeProbe(class SceneProbe* p);
};

// The enumerators count from 0 in the same order as the names passed to enumField below. Keep the
// two lists in step: Turbo is 2, and the error table expects index 3 to be out of range.
enum class Mode { Slow, Fast, Turbo };

// Gives the loader a target for each kind of value the tests use. The simple members start with
// values that differ from those LoadsEveryKindOfField expects, such as count 0 against -7, so a
// field the loader skipped fails its check.
class SceneProbe : public Component {
 public:
  static void bindType(TypeBuilder<SceneProbe>& t);
  // A plain struct that is not registered itself. The loader reaches its members through the
  // dotted names "motion.mode" and "motion.speed", and an unknown member is reported with the
  // dotted name too.
  struct Motion {
    Mode mode = Mode::Slow;
    float speed = 0;
  };
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  Vec2 size{0, 0};
  Vec3 offset{0, 0, 0};
  Color tint;
  Mode mode = Mode::Slow;
  Motion motion;
  Ref<GameObject> target;
  Ref<Transform> anchor;
  Ref<SceneReceiver> receiver;
  // Typed as the base class, so it can hold a component of a type the field does not name. In a
  // reference, the text after '#' picks the component type, as in "Other#Nope" in the error table.
  Ref<Component> any;
  std::shared_ptr<Material> material;
  std::shared_ptr<Sprite> sprite;
  std::shared_ptr<AudioClip> clip;
  std::shared_ptr<Mesh> mesh;
  // Has the same type as mesh, so that one scene can cover both sources: mesh is expected to hold
  // triangles with vertices and indices, shape a built-in sphere.
  std::shared_ptr<Mesh> shape;
  std::vector<Vec3> points;
  // An entry may be empty and still keeps its slot, so indices match the JSON array.
  std::vector<Ref<GameObject>> others;
  // Filled from {"prefab": path}. The object it refers to is a template kept apart from the
  // scene's objects, to be cloned with instantiate.
  Ref<GameObject> spawn;
};

void SceneReceiver::TakeProbe(SceneProbe* p) {
  calls.push_back(p ? "TakeProbe" : "TakeProbe null");
}

}  // namespace

// Each string is the "op" name a click action uses, and the template argument fixes the argument
// type it takes. Renaming a string breaks the scenes and the expected messages that use it, even
// though the code still compiles.
void SceneReceiver::bindType([[maybe_unused]] TypeBuilder<SceneReceiver>& t) {
  t.op("Ping", &SceneReceiver::Ping);
  t.op<int>("SetInt", &SceneReceiver::SetInt);
  t.op<float>("SetFloat", &SceneReceiver::SetFloat);
  // Bound for float alone, so that an integer in the JSON has to be turned into a float argument.
  // ClickActionsCarryEachArgumentKind checks this with the value 4.
  t.op<float>("OnlyFloat", &SceneReceiver::OnlyFloat);
  t.op<const std::string&>("SetText", &SceneReceiver::SetText);
  t.op<GameObject*>("SetTarget", &SceneReceiver::SetTarget);
  t.op<SceneProbe*>("TakeProbe", &SceneReceiver::TakeProbe);
}

void SceneProbe::bindType([[maybe_unused]] TypeBuilder<SceneProbe>& t) {
  t.field("flag", &SceneProbe::flag);
  t.field("count", &SceneProbe::count);
  t.field("speed", &SceneProbe::speed);
  t.field("label", &SceneProbe::label);
  t.field("size", &SceneProbe::size);
  t.field("offset", &SceneProbe::offset);
  t.field("tint", &SceneProbe::tint);
  // The names are matched by position to the enumerators of Mode, and the error message for an
  // unknown name lists them in this order.
  t.enumField("mode", &SceneProbe::mode, {"Slow", "Fast", "Turbo"});
  // The return type must be spelled as a reference. Without it the lambda would return a copy of
  // the member, and a value written through it would not reach the component.
  t.fieldAccess("motion.mode", [](SceneProbe& c) -> Mode& { return c.motion.mode; });
  t.fieldAccess("motion.speed", [](SceneProbe& c) -> float& { return c.motion.speed; });
  t.field("target", &SceneProbe::target);
  t.field("anchor", &SceneProbe::anchor);
  t.field("receiver", &SceneProbe::receiver);
  t.field("any", &SceneProbe::any);
  t.field("material", &SceneProbe::material);
  t.field("sprite", &SceneProbe::sprite);
  t.field("clip", &SceneProbe::clip);
  t.field("mesh", &SceneProbe::mesh);
  t.field("shape", &SceneProbe::shape);
  t.field("points", &SceneProbe::points);
  t.field("others", &SceneProbe::others);
  t.field("spawn", &SceneProbe::spawn);
}

// Types of this file only, registered by the tests that load scenes naming them.
static void registerLoaderTestTypes() {
  // The string is what "type" must contain in the JSON, and it also appears in messages such as
  // "unknown field 'Foo' on SceneProbe".
  registerComponent<SceneReceiver>("SceneReceiver");
  registerComponent<SceneProbe>("SceneProbe");
}

namespace {

class SceneLoaderTest : public ::testing::Test {
 protected:
  // ctx is constructed first, then the types are registered, and both are done before the test
  // body runs. GoogleTest builds a new fixture for each test, so the registration repeats with the
  // same names and types.
  SceneLoaderTest() : ctx(SceneTestContext::fixtureDirectory()) { registerLoaderTestTypes(); }
  SceneTestContext ctx;
};

TEST_F(SceneLoaderTest, LoadsEveryKindOfField) {
  ASSERT_TRUE(ctx.loadFile("scenes/probe.json"));
  EXPECT_EQ(ctx.engine().activeSceneName(), "Probe");
  SceneProbe* p = ctx.component<SceneProbe>("Probe");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->count, -7);
  EXPECT_FLOAT_EQ(p->speed, 2.5f);
  EXPECT_EQ(p->label, "hello");
  EXPECT_EQ(p->size, Vec2(3, 4));
  EXPECT_EQ(p->offset, Vec3(1, 2, 3));
  EXPECT_EQ(p->tint, (Color{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(p->mode, Mode::Turbo);
  EXPECT_EQ(p->motion.mode, Mode::Fast);
  EXPECT_FLOAT_EQ(p->motion.speed, 9);

  GameObject* player = ctx.object("Player");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->tag, "Player");
  EXPECT_EQ(player->transform().localPosition(), Vec3(1, 2, 3));
  // The angle is compared with a tolerance because a rotation turned back into Euler angles can
  // carry a small rounding error.
  EXPECT_NEAR(player->transform().localEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(player->transform().localScale(), Vec3(2, 2, 2));
  // Both sides must be the same object, not merely objects of the same name. The next check shows
  // that this object is inactive, so references and path lookups have to reach inactive objects as
  // well.
  EXPECT_EQ(p->target.get(), ctx.object("Player/Hand/Finger"));
  EXPECT_FALSE(p->target->activeSelf());
  EXPECT_EQ(p->anchor.get(), &ctx.object("Player/Hand")->transform());
  EXPECT_EQ(p->receiver.get(), player->getComponent<SceneReceiver>());
  // The base-class reference must land on the very component that the typed one above found.
  EXPECT_EQ(p->any.get(), player->getComponent<SceneReceiver>());

  ASSERT_TRUE(p->material);
  EXPECT_EQ(p->material->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(p->material->shader, "unlit");
  EXPECT_EQ(p->material->texture, "sprites/dot.png");
  ASSERT_TRUE(p->sprite);
  EXPECT_EQ(p->sprite->width, 3);
  EXPECT_EQ(p->sprite->height, 2);
  ASSERT_TRUE(p->clip);
  EXPECT_FLOAT_EQ(p->clip->lengthSeconds, 0.25f);
  ASSERT_TRUE(p->mesh);
  EXPECT_EQ(p->mesh->shape, Mesh::Shape::Triangles);
  EXPECT_EQ(p->mesh->vertices.size(), 3u);
  EXPECT_EQ(p->mesh->indices, (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_TRUE(p->shape);
  EXPECT_EQ(p->shape->shape, Mesh::Shape::Sphere);
  EXPECT_EQ(p->points, (std::vector<Vec3>{{0, 0, 0}, {1, 1, 1}}));
  // The size is asserted before the entries are indexed. The last entry is expected to be empty
  // yet counted, which gives 3 and not 2.
  ASSERT_EQ(p->others.size(), 3u);
  EXPECT_EQ(p->others[0].get(), player);
  EXPECT_EQ(p->others[1].get(), ctx.object("CoinA"));
  EXPECT_FALSE(p->others[2]);

  RenderSettings& rs = ctx.engine().renderSettings();
  ASSERT_TRUE(rs.skybox);
  EXPECT_EQ(rs.skybox->shader, "skybox");
  EXPECT_FLOAT_EQ(rs.skybox->color.g, 0.4f);
  EXPECT_TRUE(rs.fog);
  // The expected red channel is a byte scaled to the range 0 to 1: 128 / 255 is about 0.502.
  EXPECT_FLOAT_EQ(rs.fogColor.r, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(rs.fogEnd, 90.5f);
  EXPECT_EQ(rs.ambient, (Color{0.2f, 0.3f, 0.4f, 1}));
}

TEST_F(SceneLoaderTest, AssetsAreSharedByPath) {
  Result<Assets::Loaded> a =
      Assets::load(SceneTestContext::fixtureDirectory(), "materials/red", AssetKind::Material);
  // Spelled with "./" and a doubled slash on purpose: the path has to be normalised before the
  // lookup, or the same file would be loaded as a second asset.
  Result<Assets::Loaded> b =
      Assets::load(SceneTestContext::fixtureDirectory(), "./materials//red", AssetKind::Material);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  // Compares the handles, not the contents, so two equal materials loaded separately would fail
  // here.
  EXPECT_EQ(a->asset, b->asset);
  EXPECT_EQ(a->asset->name, "red");
}

// A picture or sound of the content folder that is missing or broken costs a placeholder and a
// log line naming it, never the scene.
TEST_F(SceneLoaderTest, BrokenPicturesAndSoundsLoadAsPlaceholdersWithALogLine) {
  struct Case {
    const char* field;
    const char* log;  // what the line says after the field
  };
  // The '*' in each log text marks where the content directory goes, as that path is known only at
  // run time. Each entry needs one.
  const Case cases[] = {
      {R"("sprite": "sprites/none.png")", "picture '*/sprites/none.png' not found"},
      {R"("sprite": "sprites/broken.png")", "picture '*/sprites/broken.png' is not a PNG picture"},
      {R"("sprite": "sprites/huge.png")",
       "picture '*/sprites/huge.png' declares an unusable size 16384x16384 (at most 4096x4096)"},
      {R"("clip": "audio/none.wav")", "sound '*/audio/none.wav' not found; playing silence"},
      {R"("clip": "audio/broken.wav")", "sound '*/audio/broken.wav' is not a WAV file"},
      {R"("material": "materials/lost_texture")",
       "picture '*/sprites/gone.png' of materials/lost_texture.json not found"},
  };
  const std::string dir = SceneTestContext::fixtureDirectory().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A broken file is reported once, so assets remembered from earlier loads are dropped first.
    // Otherwise a file already met in this process could stay quiet and the line count below would
    // be 0.
    Assets::clear();
    LogCapture log;
    ASSERT_TRUE(ctx.loadText(std::string(R"({"name": "x", "objects": [{"name": "Self",
        "components": [{"type": "SceneProbe", )") +
                                 c.field + "}]}]}",
                             "t.json"));
    SceneProbe* p = ctx.component<SceneProbe>("Self");
    ASSERT_NE(p, nullptr);
    std::string expected = c.log;
    // Replaces the single '*' with the directory. An entry without one would make find return
    // npos, and replace would then throw std::out_of_range.
    expected.replace(expected.find('*'), 1, dir);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix: the
    // line must open with the scene file and the component's place in it.
    EXPECT_EQ(log.lines()[0].rfind("t.json: objects[0].components[0].", 0), 0u) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(expected), std::string::npos) << log.lines()[0];
    ASSERT_TRUE(p->sprite || p->clip || p->material);
    // Picks the check by the field that was filled. Pictures and sounds carry a missing flag,
    // while the material itself loads normally and keeps the path of the texture that could not be
    // found.
    EXPECT_TRUE(p->sprite ? p->sprite->missing
                : p->clip ? p->clip->missing
                          : p->material->texture == "sprites/gone.png");

    // Once per file: the next scene naming it is quiet.
    log.clear();
    // Loads the same field again without clearing the assets in between. The scene and file names
    // differ, so the silence must come from the asset having been reported and not from the scene
    // being the same.
    ASSERT_TRUE(ctx.loadText(std::string(R"({"name": "y", "objects": [{"name": "Self",
        "components": [{"type": "SceneProbe", )") +
                                 c.field + "}]}]}",
                             "u.json"));
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST_F(SceneLoaderTest, PrefabInstancesResolveTheirOwnReferences) {
  ASSERT_TRUE(ctx.loadFile("scenes/probe.json"));
  GameObject* a = ctx.object("CoinA");
  GameObject* b = ctx.object("CoinB");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->tag, "Pickup");
  EXPECT_EQ(a->transform().localPosition(), Vec3(5, 0, 0));
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(a->getComponent<SceneProbe>()->count, 5);
  // Both coins come from one prefab, so a path resolved once and shared would make CoinB point at
  // CoinA's child. Each must find the Shine below itself.
  EXPECT_EQ(a->getComponent<SceneProbe>()->target.get(), ctx.object("CoinA/Shine"));
  EXPECT_EQ(b->getComponent<SceneProbe>()->target.get(), ctx.object("CoinB/Shine"));
}

TEST_F(SceneLoaderTest, TemplatesStayOutOfTheSceneAndCloneWithTheirReferences) {
  ASSERT_TRUE(ctx.loadFile("scenes/probe.json"));
  SceneProbe* p = ctx.component<SceneProbe>("Probe");
  GameObject* tmpl = p->spawn.get();
  ASSERT_NE(tmpl, nullptr);
  EXPECT_TRUE(tmpl->isTemplate());
  // A template must not be found by name, and the loop below checks that it is absent from the
  // object list too.
  EXPECT_EQ(ctx.engine().find("Coin"), nullptr);
  for (auto& o : ctx.engine().objects()) EXPECT_NE(o.get(), tmpl);

  GameObject& copy = ctx.engine().instantiate(*tmpl);
  EXPECT_FALSE(copy.isTemplate());
  // Asserted before child(0) is used. The copy's target must then be its own child and not the
  // template's, which shows that references inside the cloned tree are moved to the copy.
  ASSERT_EQ(copy.transform().childCount(), 1u);
  EXPECT_EQ(copy.getComponent<SceneProbe>()->target.get(),
            &copy.transform().child(0)->gameObject());
}

// A leading slash inside a prefab names an object of the scene that places the prefab; plain
// paths stay inside each instance, and a template's copies keep pointing at the scene object.
TEST_F(SceneLoaderTest, PrefabPathsWithALeadingSlashStartAtTheScene) {
  ASSERT_TRUE(ctx.loadText(R"({"name": "s", "objects": [
    {"name": "Player", "components": [{"type": "SceneReceiver"}], "children": [{"name": "Hand"}]},
    {"prefab": "prefabs/beacon.json", "name": "North"},
    {"prefab": "prefabs/beacon.json", "name": "South"},
    {"name": "Spawner", "components": [{"type": "SceneProbe", "spawn": {"prefab": "prefabs/beacon.json"}}]}
  ]})"));
  SceneReceiver* player = ctx.component<SceneReceiver>("Player");
  ASSERT_NE(player, nullptr);
  // Two instances of the same prefab show the difference between the path kinds: receiver and
  // anchor agree for both, while target differs and lies under each instance's own name.
  for (const char* name : {"North", "South"}) {
    SCOPED_TRACE(name);
    SceneProbe* p = ctx.component<SceneProbe>(name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->receiver.get(), player);
    EXPECT_EQ(p->anchor.get(), &ctx.object("Player/Hand")->transform());
    EXPECT_EQ(p->target.get(), ctx.object(std::string(name) + "/Light"));
  }
  GameObject* tmpl = ctx.component<SceneProbe>("Spawner")->spawn.get();
  ASSERT_NE(tmpl, nullptr);
  GameObject& copy = ctx.engine().instantiate(*tmpl);
  SceneProbe* cp = copy.getComponent<SceneProbe>();
  // The receiver lies outside the cloned tree, so the copy keeps the reference unchanged. The
  // target lies inside it and is redirected to the copy's child.
  EXPECT_EQ(cp->receiver.get(), player);
  EXPECT_EQ(cp->target.get(), &copy.transform().child(0)->gameObject());
}

TEST_F(SceneLoaderTest, ClickActionsCarryEachArgumentKind) {
  ASSERT_TRUE(ctx.loadFile("scenes/probe.json"));
  Button* button = ctx.component<Button>("Canvas/PlayButton");
  ASSERT_NE(button, nullptr);
  // The exact count guards the index 3 used next and matches the seven calls expected after the
  // click.
  ASSERT_EQ(button->onClick.size(), 7u);
  EXPECT_EQ(button->onClick[3].argument.kind,
            ArgKind::Float);  // an integer for a float-only operation
  // The actions run within this call and in list order, so calls can be compared at once without
  // stepping a frame.
  button->click();
  EXPECT_EQ(ctx.component<SceneReceiver>("Player")->calls,
            (std::vector<std::string>{"Ping", "SetInt 3", "SetFloat " + std::to_string(2.5f),
                                      "OnlyFloat " + std::to_string(4.0f), "SetText hi",
                                      "SetTarget Probe", "SetTarget CoinA"}));
}

// What json holds depends on the table: a whole file in kLoaderErrors, one "key": value pair in
// kFieldErrors, one onClick entry in kActionErrors. In the first, message is the full text; in the
// other two it is the tail after a location the test adds.
struct ErrorCase {
  const char* json;
  const char* message;
};

// Each table gets its own suite class, because a parameterised suite runs its tests with all the
// values instantiated for it, and the fragments of one table make no sense in another's scene.
class SceneLoaderErrorTest : public SceneLoaderTest,
                             public ::testing::WithParamInterface<ErrorCase> {};

// Whole-file and structural problems.
const ErrorCase kLoaderErrors[] = {
    {"{\n  \"name\": \"x\",\n  \"objects\": [,]\n}",
     "t.json: line 3, column 15: JSON syntax error: syntax error while parsing value - unexpected "
     "','; expected "
     "'[', '{', or a literal"},
    {"[]", "t.json: a scene file must hold a JSON object, got an array"},
    {R"({"objects": []})", "t.json: name: a scene needs a 'name' string"},
    {R"({"name": "x", "objcts": []})", "t.json: unknown key 'objcts'"},
    {R"({"name": "x"})", "t.json: objects: a scene needs an 'objects' array"},
    {R"({"name": "x", "objects": [{"name": "a"}, {"tag": "b"}]})",
     "t.json: objects[1]: an object needs a 'name' string"},
    {R"({"name": "x", "objects": [{"name": "a", "colour": 1}]})",
     "t.json: objects[0]: unknown key 'colour'"},
    {R"({"name": "x", "objects": [{"name": "a", "components": [{"type": "SceneProbee"}]}]})",
     "t.json: objects[0].components[0]: unknown component type 'SceneProbee'"},
    {R"({"name": "x", "objects": [{"name": "a", "components": [{"type": "SceneProbe", "Foo": 1}]}]})",
     "t.json: objects[0].components[0]: unknown field 'Foo' on SceneProbe"},
    {R"({"name": "x", "objects": [{"name": "a", "components": [{"type": "SceneProbe", "motion": {"sped": 1}}]}]})",
     "t.json: objects[0].components[0].motion: unknown field 'motion.sped' on SceneProbe"},
    {R"({"name": "x", "objects": [{"name": "a", "position": [1, 2]}]})",
     "t.json: objects[0].position: field 'position' expects [x, y, z], got an array"},
    {R"({"name": "x", "objects": [{"prefab": "prefabs/nope.json"}]})",
     "t.json: objects[0].prefab: prefab 'prefabs/nope.json' not found"},
    {R"({"name": "x", "objects": [{"prefab": "../prefabs/coin.json"}]})",
     "t.json: objects[0].prefab: asset path must not leave the content folder ('..')"},
    {R"({"name": "x", "objects": [{"prefab": "prefabs/loop_a.json"}]})",
     "prefabs/loop_b.json: children[0].prefab: prefab cycle: prefabs/loop_a.json -> "
     "prefabs/loop_b.json -> "
     "prefabs/loop_a.json"},
    {R"({"name": "x", "objects": [{"prefab": "prefabs/coin.json", "components": []}]})",
     "t.json: objects[0]: unknown key 'components'"},
    {R"({"name": "x", "objects": [{"prefab": "prefabs/stray.json"}]})",
     "prefabs/stray.json: components[0].target: no object at path '/Nobody'"},
    {R"({"name": "x", "renderSettings": {"skybox": "materials/nope"}, "objects": []})",
     "t.json: renderSettings.skybox: asset 'materials/nope.json' not found"},
};

TEST_P(SceneLoaderErrorTest, ReportsOneExactMessage) {
  LogCapture log;
  // Lines and columns count from 1. In the syntax error case the third line is two spaces and
  // "objects": [,] so the bracket is character 14 and the stray comma is 15. Errors inside a
  // prefab start with the prefab's file name instead of t.json.
  EXPECT_EQ(ctx.loadError(GetParam().json, "t.json"), GetParam().message);
  // The error must be returned and also logged exactly once, so reporting it at two levels of the
  // loader would fail.
  EXPECT_EQ(log.count(GetParam().message), 1u);
  EXPECT_EQ(ctx.engine().objects().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Structure, SceneLoaderErrorTest, ::testing::ValuesIn(kLoaderErrors));

// One bad value per kind of field, on a SceneProbe beside an object "Other" with a SceneReceiver.
const ErrorCase kFieldErrors[] = {
    {R"("flag": "yes")", "field 'flag' expects a bool, got a string"},
    {R"("count": 1.5)", "field 'count' expects an integer, got a number"},
    {R"("count": 3000000000)", "field 'count': 3000000000 is out of range"},
    {R"("speed": "fast")", "field 'speed' expects a number, got a string"},
    {R"("label": 3)", "field 'label' expects a string, got an integer"},
    {R"("size": [1, 2, 3])", "field 'size' expects [x, y], got an array"},
    {R"("offset": [1, "2", 3])", "field 'offset' expects [x, y, z], got an array"},
    {R"("tint": "#12345g")",
     "field 'tint' expects a colour [r, g, b], [r, g, b, a] or \"#rrggbb\", got a string"},
    {R"("mode": "Warp")", "field 'mode': 'Warp' is not one of 'Slow', 'Fast', 'Turbo' or an index"},
    {R"("mode": 3)", "field 'mode': 3 is out of range"},
    {R"("target": 7)",
     "field 'target' expects an object path, {\"prefab\": path} or null, got an integer"},
    {R"("target": "Other/Missing")", "no object at path 'Other/Missing'"},
    {R"("anchor": "Nowhere")", "no object at path 'Nowhere'"},
    {R"("receiver": "Self")", "object at path 'Self' has no SceneReceiver"},
    {R"("any": "Other#Nope")", "unknown component type 'Nope'"},
    {R"("receiver": "Self#SceneProbe")", "SceneProbe is not a SceneReceiver"},
    {R"("material": "materials/nope")", "asset 'materials/nope.json' not found"},
    {R"("material": "/etc/passwd")",
     "asset path '/etc/passwd' must be relative to the content folder"},
    {R"("sprite": "sprites/dot.jpg")", "sprite 'sprites/dot.jpg' must be a .png picture"},
    {R"("sprite": "models/tri.json")", "sprite 'models/tri.json' must be a .png picture"},
    {R"("clip": "sprites/dot.png")", "sound 'sprites/dot.png' must be a .wav file"},
    {R"("mesh": "cube")",
     "mesh 'cube' is neither a built-in shape (sphere, box, cylinder, plane) nor a .json model"},
    {R"("points": [[0, 0, 0], 5])", "[1]: field 'points[1]' expects [x, y, z], got an integer"},
    {R"("others": "Other")", "field 'others' expects an array, got a string"},
    {R"("spawn": {"prefab": "prefabs/none.json"})", "prefab 'prefabs/none.json' not found"},
};

class SceneFieldErrorTest : public SceneLoaderTest,
                            public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SceneFieldErrorTest, NamesTheFieldAndTheProblem) {
  std::string field = GetParam().json;
  // Cuts the key out of the fragment: in "flag": "yes" the closing quote is at index 5, so 4
  // characters from index 1 give flag. A fragment must therefore start directly with its quoted
  // key.
  std::string key = field.substr(1, field.find('"', 1) - 1);
  // Self comes second, which is why the expected path says objects[1]. Other has a SceneReceiver
  // and no SceneProbe, as the reference cases rely on.
  std::string scene =
      R"({"name": "x", "objects": [{"name": "Other", "components": [{"type": "SceneReceiver"}]},
      {"name": "Self", "components": [{"type": "SceneProbe", )" +
      field + "}]}]}";
  // A message starting with '[' continues the path: key points and "[1]: field ..." become
  // "points[1]: field ...". Others get ": " after the key.
  std::string message = GetParam().message;
  // List entries name their index before the colon.
  std::string expected =
      "t.json: objects[1].components[0]." + key + (message[0] == '[' ? "" : ": ") + message;
  EXPECT_EQ(ctx.loadError(scene, "t.json"), expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, SceneFieldErrorTest, ::testing::ValuesIn(kFieldErrors));

// Click actions that cannot work are refused at load time.
const ErrorCase kActionErrors[] = {
    {R"({"target": "Nobody", "component": "SceneReceiver", "op": "Ping"})",
     "onClick[0].target: no object at path 'Nobody'"},
    {R"({"target": "Other", "component": "SceneReciever", "op": "Ping"})",
     "onClick[0].component: unknown component type 'SceneReciever'"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "Pong"})",
     "onClick[0].op: SceneReceiver has no operation 'Pong'"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "SetInt", "arg": "3"})",
     "onClick[0]: operation 'SetInt' of SceneReceiver does not take a string argument"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "SetInt", "arg": 3.5})",
     "onClick[0]: operation 'SetInt' of SceneReceiver does not take a number argument"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "Ping", "arg": 1})",
     "onClick[0]: operation 'Ping' of SceneReceiver does not take an integer argument"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "SetText"})",
     "onClick[0]: operation 'SetText' of SceneReceiver does not take no argument"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "SetTarget", "arg": {"object": "Ghost"}})",
     "onClick[0].arg: no object at path 'Ghost'"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "TakeProbe", "arg": {"object": "Other"}})",
     "onClick[0].arg: object at path 'Other' has no SceneProbe"},
    {R"({"target": "Other", "component": "SceneReceiver", "op": "SetText", "arg": true})",
     "onClick[0].arg: an action argument is a number, a string or {\"object\": path}, got a bool"},
};

class SceneActionErrorTest : public SceneLoaderTest,
                             public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SceneActionErrorTest, RefusesActionsThatCannotRun) {
  // The Button sits on the second object and its onClick list holds just the tested action, so the
  // messages in the table start at onClick[0] and need no separator after the component's path.
  std::string scene =
      R"({"name": "x", "objects": [{"name": "Other", "components": [{"type": "SceneReceiver"}]},
      {"name": "Self", "components": [{"type": "Button", "onClick": [)" +
      std::string(GetParam().json) + "]}]}]}";
  EXPECT_EQ(ctx.loadError(scene, "t.json"),
            std::string("t.json: objects[1].components[0].") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Actions, SceneActionErrorTest, ::testing::ValuesIn(kActionErrors));

TEST_F(SceneLoaderTest, RefusesAbsurdSizesAndDepths) {
  // With 256 levels allowed, the 257th bracket is the first one too many, and on a single line it
  // stands in column 257. The remaining brackets are not reached.
  std::string deep(300, '[');
  EXPECT_EQ(ctx.loadError(deep, "t.json"),
            "t.json: line 1, column 257: nesting deeper than 256 levels");

  std::string nested = R"({"name": "a"})";
  std::string where = "objects[0]";
  // Wraps the object 65 times and extends the path in step, so where names the innermost object,
  // 65 levels below the top one and just past the limit of 64. The JSON itself is 133 levels deep
  // (1 + 65 * 2 + 2), well under 256, so the syntax limit does not fire first.
  for (int i = 0; i < 65; ++i) {
    nested = R"({"name": "a", "children": [)" + nested + "]}";
    where += ".children[0]";
  }
  EXPECT_EQ(ctx.loadError(R"({"name": "x", "objects": [)" + nested + "]}", "t.json"),
            "t.json: " + where + ": objects nested deeper than 64 levels");

  std::string many = R"({"name": "x", "objects": [)";
  // Runs to 100000 inclusive and so writes 100001 objects. The first one over the limit has index
  // 100000, which is the index in the message. The comma goes before each object but the first.
  for (int i = 0; i <= 100000; ++i) many += i ? R"(,{"name":"o"})" : R"({"name":"o"})";
  many += "]}";
  EXPECT_EQ(ctx.loadError(many, "t.json"), "t.json: objects[100000]: more than 100000 objects");

  EXPECT_EQ(ctx.engine().objects().size(), 0u);
}

TEST_F(SceneLoaderTest, MissingFileIsAnError) {
  std::string error;
  EXPECT_FALSE(ctx.engine().loadSceneFile("scenes/nope.json", &error));
  EXPECT_EQ(error, "scenes/nope.json: file not found");
}

TEST_F(SceneLoaderTest, FailedLoadLeavesTheCurrentSceneUntouched) {
  ASSERT_TRUE(ctx.loadText(
      R"({"name": "Good", "objects": [{"name": "Keep", "components": [{"type": "SceneReceiver"}]}]})"));
  // Runs a frame before the counter is read, so that Keep's receiver is not counted later and
  // mistaken for one from the bad scene.
  ctx.step();
  GameObject* keep = ctx.object("Keep");
  ASSERT_NE(keep, nullptr);
  int creates = g_receiverCreates;

  // The bad scene builds a receiver before it meets the error; it must never come alive.
  std::string error = ctx.loadError(
      R"({"name": "Bad", "objects": [{"name": "New", "components": [{"type": "SceneReceiver"}]},
                                      {"name": "Broken", "components": [{"type": "SceneProbe", "flag": 1}]}]})",
      "bad.json");
  EXPECT_EQ(error,
            "bad.json: objects[1].components[0].flag: field 'flag' expects a bool, got an integer");
  // An unchanged count shows that onCreate did not run for the receiver of the refused scene.
  EXPECT_EQ(g_receiverCreates, creates);
  EXPECT_EQ(ctx.engine().activeSceneName(), "Good");
  // Comparing the pointer shows that Keep is the same object as before, not one rebuilt under the
  // same name.
  EXPECT_EQ(ctx.object("Keep"), keep);
  EXPECT_EQ(ctx.object("New"), nullptr);
  EXPECT_EQ(ctx.engine().objects().size(), 1u);
}

TEST_F(SceneLoaderTest, AsyncLoadReportsProgressThenActivatesKeepingSurvivors) {
  EngineOptions options;
  options.buildList = {"scenes/first.json", "scenes/second.json"};
  options.asyncLoadFrames = 5;
  // The build list and frame count are passed in when the context is made, so this test uses one
  // of its own and leaves the fixture's ctx alone.
  SceneTestContext async(SceneTestContext::fixtureDirectory(), options);
  ASSERT_TRUE(async.engine().loadSceneFile("scenes/first.json", nullptr, 0));
  GameObject& survivor = async.engine().createObject("Music");
  async.engine().dontDestroyOnLoad(survivor);

  auto load = async.engine().loadSceneAsync(1);
  ASSERT_FALSE(load->failed()) << load->error();
  EXPECT_FLOAT_EQ(load->progress(), 0);
  float last = 0;
  // Progress climbs to 0.9 over the five frames, 0.18 a frame, so after these four steps it is 0.9
  // * 4 / 5 = 0.72. Until the switch the old scene must stay in place, hence the check for Start.
  for (int frame = 1; frame < 5; ++frame) {
    async.step();
    EXPECT_FALSE(load->isDone());
    EXPECT_GT(load->progress(), last);
    EXPECT_LT(load->progress(), 0.9f);
    EXPECT_NE(async.object("Start"), nullptr);
    last = load->progress();
  }
  EXPECT_NEAR(last, 0.72f, 1e-5);
  // The fifth step completes the load and swaps the scenes: Start goes away, while Music, marked
  // with dontDestroyOnLoad, must remain at the same address.
  async.step();
  EXPECT_TRUE(load->isDone());
  EXPECT_EQ(async.engine().activeSceneIndex(), 1);
  EXPECT_EQ(async.engine().activeSceneName(), "Second");
  EXPECT_NE(async.object("Course/Goal"), nullptr);
  EXPECT_EQ(async.object("Start"), nullptr);
  EXPECT_EQ(async.object("Music"), &survivor);
}

TEST_F(SceneLoaderTest, AsyncLoadOfABadSceneFailsAtOnce) {
  ctx.engine().setBuildList({"scenes/nope.json"});
  auto load = ctx.engine().loadSceneAsync(0);
  // Checked without a step in between: the returned handle already carries the failure, so a
  // caller need not wait for frames to learn of it.
  EXPECT_TRUE(load->failed());
  EXPECT_EQ(load->error(), "scenes/nope.json: file not found");
}

}  // namespace
