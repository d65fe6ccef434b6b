// Scripted runs: clicks go through real pointer routing; failures name their line.
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/TypeInfo.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/playback/Script.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Ui.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace engine;
using tiderun::test::SceneTestContext;

// Shows the object a button names.
class PanelSwitch : public Component {
 public:
  static void bindType(TypeBuilder<PanelSwitch>& t);
  // A null panel is tolerated, yet the call still counts, so `shows` tells how often the button's
  // action ran and not how often a panel appeared.
  void Show(GameObject* panel) {
    if (panel) panel->setActive(true);
    ++shows;
  }
  // Read by the tests to check that a click arrived once, or not at all.
  int shows = 0;
};
// Binds `Show` under its name with a `GameObject*` argument, which is what lets scene data name
// the method and the object to pass.
void PanelSwitch::bindType([[maybe_unused]] TypeBuilder<PanelSwitch>& t) {
  t.op<GameObject*>("Show", &PanelSwitch::Show);
}

// Counts pointer presses that reach a widget, to tell a routed click from a direct call.
class PressCounter : public Component {
 public:
  static void bindType(TypeBuilder<PressCounter>& t);
  // Only a press delivered by pointer routing gets here; calling the button's action directly
  // would raise `PanelSwitch::shows` and leave this count at zero.
  void onPointerDown(const PointerEvent&) override { ++presses; }
  int presses = 0;
};
// Nothing to bind: the test adds the component in code and reads `presses` straight from the
// object.
void PressCounter::bindType([[maybe_unused]] TypeBuilder<PressCounter>& t) {}

namespace {

// Outcome of one scripted run. `ok` needs a script that both finished and did not fail, `failure`
// is the runner's message, empty for a run that passed, and `frames` counts the engine steps
// taken.
struct ScriptResult {
  bool ok;
  std::string failure;
  int frames;
};

// Loads the text under the name "t.script", which is why the expected messages start with it, then
// alternates one script frame with one engine step of 1/60 s. The default cap of 2000 frames is
// about 33 seconds of game time.
ScriptResult runScript(SceneTestContext& ctx, std::string_view text, int maxFrames = 2000) {
  ScriptRunner s;
  // A script that does not load takes no frames and reports the load error as its failure.
  if (Result<void> read = s.loadText(text, "t.script"); !read) return {false, read.error(), 0};
  int frames = 0;
  while (frames < maxFrames) {
    s.frame(ctx.engine());
    // Tested between the script's frame and the engine step, so the call that finds the script
    // done adds no frame: "wait 0.5" gives exactly 30.
    if (s.finished()) break;
    ctx.engine().step(1.0f / 60.0f);
    ++frames;
  }
  // `finished()` is checked as well because a script cut off by `maxFrames` may not have failed,
  // and must still not count as passed.
  return {!s.failed() && s.finished(), s.failure(), frames};
}

// Types of this file only, registered by the tests that load scenes naming them.
static void registerScriptTestTypes() {
  // Has to run before a scene naming these types is loaded. It runs again for each scene a test
  // builds, so registering the same name twice must stay harmless.
  registerComponent<PanelSwitch>("PanelSwitch");
  registerComponent<PressCounter>("PressCounter");
}

// Builds the scene most of these tests click in, with one frame already stepped. Returns null if
// the fixture does not load, so callers assert on the pointer before using it.
std::unique_ptr<SceneTestContext> clickScene() {
  registerScriptTestTypes();
  auto ctx = std::make_unique<SceneTestContext>();
  ctx->engine().input().setScreen(1280, 720);
  if (!ctx->loadFile(tiderun::test::appFixture("click.json"))) return nullptr;
  ctx->step(1);
  return ctx;
}

}  // namespace

TEST(Script, ClickThroughShowsThePanel) {
  auto ctx = clickScene();
  ASSERT_TRUE(ctx);
  // Sits on the button itself, so it sees the press the script's click sends there. The context
  // owns the object, and the pointer is good for as long as `ctx` lives.
  PressCounter* counter = &ctx->object("Canvas/Open")->addComponent<PressCounter>();
  // The hidden check comes first to show that the click, and not the scene's starting state,
  // opened the panel. "until" then allows up to one second for it to appear.
  ScriptResult r = runScript(*ctx, R"(# open the panel
expect hidden Canvas/Panel
click Canvas/Open
until Canvas/Panel shown 1
expect shown Canvas/Panel/Title
expect text Canvas/Panel/Title Hello there
expect pattern Canvas/Panel/Title Hel+o \w+
)");
  EXPECT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(ctx->component<PanelSwitch>("Canvas")->shows, 1);
  EXPECT_EQ(counter->presses, 1);  // the press went through the pointer, not a direct call
}

TEST(Script, FailuresNameFileLineCommandAndWhatWasFound) {
  struct Case {
    const char* script;
    const char* failure;
  };
  const Case cases[] = {
      {"wait 0.1\nexpect shown Canvas/Panel\n",
       "script t.script:2: expect shown Canvas/Panel: Canvas/Panel is hidden"},
      {"# locked\n\nclick Canvas/Locked\n",
       "script t.script:3: click Canvas/Locked: Canvas/Locked is not interactable"},
      {"click Canvas/Panel/Title\n",
       "script t.script:1: click Canvas/Panel/Title: Canvas/Panel/Title is hidden"},
      {"click Canvas/Nothing\n",
       "script t.script:1: click Canvas/Nothing: no object Canvas/Nothing"},
      {"until Canvas/Panel shown 0.5\n",
       "script t.script:1: until Canvas/Panel shown 0.5: Canvas/Panel is hidden after 0.5 s"},
      {"expect text Canvas/Open/Label Close\n",
       "script t.script:1: expect text Canvas/Open/Label Close: text is \"Open\""},
      {"expect pattern Canvas/Open/Label Op\n",
       "script t.script:1: expect pattern Canvas/Open/Label Op: text is \"Open\""},
      {"expect key Coins 5\n", "script t.script:1: expect key Coins 5: Coins is not set"},
      {"expect key Speed 1.5\n", "script t.script:1: expect key Speed 1.5: Speed is 0.25"},
  };
  for (const Case& c : cases) {
    // A new scene for every case, so that nothing one script did to the objects carries over to
    // the next.
    auto ctx = clickScene();
    ASSERT_TRUE(ctx);
    // Gives the last case a stored value to disagree with. "Coins" is left unset for the case
    // before it, which expects "is not set".
    ctx->engine().store().setFloat("Speed", 0.25f);
    ScriptResult r = runScript(*ctx, c.script);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.failure, c.failure);
  }
}

TEST(Script, ClickOnACoveredButtonFails) {
  auto ctx = clickScene();
  ASSERT_TRUE(ctx);
  // A panel over the button takes the pointer.
  GameObject& cover = ctx->engine().createObject("Cover", &ctx->object("Canvas")->transform());
  // Anchors at the parent's opposite corners with no added size stretch the cover over the whole
  // canvas, the button included.
  auto* rt = &cover.addComponent<RectTransform>();
  rt->anchorMin = Vec2(0);
  rt->anchorMax = Vec2(1);
  rt->sizeDelta = Vec2(0);
  // The image gives the cover something for the pointer to hit; a bare rectangle would not stand
  // in the button's way.
  cover.addComponent<Image>();
  ScriptResult r = runScript(*ctx, "click Canvas/Open\n");
  EXPECT_EQ(r.failure,
            "script t.script:1: click Canvas/Open: Canvas/Open is covered by Canvas/Cover");
  // The refused click must not have reached the button's action either.
  EXPECT_EQ(ctx->component<PanelSwitch>("Canvas")->shows, 0);
}

TEST(Script, ShowHideClickIfShownAndTheLayoutCheck) {
  auto ctx = clickScene();
  ASSERT_TRUE(ctx);
  // The title is hidden at the start, and a plain click on it would fail, as the failure cases
  // above show. "if shown" turns that into a skipped step, so the script goes on.
  ScriptResult r = runScript(*ctx, R"(click Canvas/Panel/Title if shown
show Canvas/Panel
expect shown Canvas/Panel/Title
expect layout the panel
hide Canvas/Panel
expect hidden Canvas/Panel
)");
  EXPECT_TRUE(r.ok) << r.failure;

  // A box no size of its text fits in.
  ctx->object("Canvas/Panel/Title")->getComponent<RectTransform>()->sizeDelta = Vec2(40, 20);
  r = runScript(*ctx,
                "report layout\nshow Canvas/Panel\nexpect layout the panel\nlog not reached\n");
  // `rfind` with position 0 matches only at the start, so this is a prefix test. The measured
  // sizes that follow "needs" are left open.
  EXPECT_EQ(r.failure.rfind("script t.script:3: expect layout the panel: 1 layout problem, the "
                            "first: Canvas/Panel/Title: \"Hello there\" needs ",
                            0),
            0u)
      << r.failure;
}

// Drives the runner by hand instead of through `runScript`, because the input has to be sampled
// after every single step.
TEST(Script, WaitHoldAndPressTakeTheirTime) {
  auto ctx = clickScene();
  ASSERT_TRUE(ctx);
  Input& in = ctx->engine().input();
  ScriptRunner s;
  ASSERT_TRUE(s.loadText("hold Horizontal -0.5 0.5\npress space\nwait 1\n", "t.script").ok());
  int heldFrames = 0, jumpFrames = 0, frames = 0;
  while (true) {
    s.frame(ctx->engine());
    if (s.finished()) break;
    ctx->engine().step(1.0f / 60.0f);
    ++frames;
    // -0.5 is exact in a float, so comparing with == is sound here.
    if (in.getAxis("Horizontal") == -0.5f) ++heldFrames;
    // Both the key and the button mapped to it must be down in the same frame.
    if (in.getButton("Jump") && in.getKey(Key::Space)) ++jumpFrames;
  }
  EXPECT_FALSE(s.failed()) << s.failure();
  // Half a second at 60 frames per second is 30 frames.
  EXPECT_EQ(heldFrames, 30);
  EXPECT_EQ(jumpFrames, 1);
  // A press holds for one frame and lets go for the next.
  EXPECT_EQ(frames, 30 + 2 + 60);
  // The hold must let go of the axis when its time is up, not leave it at -0.5.
  EXPECT_EQ(in.getAxis("Horizontal"), 0);
}

// Without a frame of release between them, two presses would merge into one long one and give a
// single key-down.
TEST(Script, TwoPressesInARowAreTwoPresses) {
  auto ctx = clickScene();
  ASSERT_TRUE(ctx);
  Input& in = ctx->engine().input();
  ScriptRunner s;
  ASSERT_TRUE(s.loadText("press escape\npress escape\n", "t.script").ok());
  int downs = 0;
  // Ten frames are ample for two presses of two frames each, and the limit ends the test if the
  // script never finishes.
  for (int frame = 0; frame < 10 && !s.finished(); ++frame) {
    s.frame(ctx->engine());
    ctx->engine().step(1.0f / 60.0f);
    if (in.getKeyDown(Key::Escape)) ++downs;
  }
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(downs, 2);
}

TEST(Script, WaitRunsThroughAPause) {
  auto ctx = clickScene();
  ASSERT_TRUE(ctx);
  // With game time stopped, a wait measured in scaled time would never end; the cap of 100 frames
  // would then cut the run off and `ok` would be false.
  ctx->engine().time().setTimeScale(0);
  ScriptResult r = runScript(*ctx, "wait 0.5\n", 100);
  EXPECT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(r.frames, 30);
}

TEST(Script, BadLinesAreRefusedWhenLoading) {
  // Script text and the error `loadText` must give. 86401 is one second over the limit. In "expect
  // near Ball 2" the "2" is taken as the second object path, so the distance is what is missing. A
  // script without commands has no line to blame, so its message carries no number.
  const std::pair<const char*, const char*> cases[] = {
      {"wait soon", "script t.script:1: wait soon: expected seconds, found \"soon\""},
      {"\n\njump", "script t.script:3: jump: unknown command"},
      {"press hyperspace", "script t.script:1: press hyperspace: unknown key \"hyperspace\""},
      {"expect pattern A [0-9",
       "script t.script:1: expect pattern A [0-9: expected a regular expression, found \"[0-9\""},
      {"until A visible 2",
       "script t.script:1: until A visible 2: expected shown or hidden, found \"visible\""},
      {"expect key Coins many",
       "script t.script:1: expect key Coins many: expected a key and a number"},
      {"wait -1", "script t.script:1: wait -1: expected seconds, found \"-1\""},
      {"expect near Ball 2",
       "script t.script:1: expect near Ball 2: expected a distance in metres"},
      {"expect near Ball", "script t.script:1: expect near Ball: expected two object paths"},
      {"wait 86401",
       "script t.script:1: wait 86401: expected at most 86400 seconds (a day), found \"86401\""},
      {"until A shown 1e9",
       "script t.script:1: until A shown 1e9: expected at most 86400 seconds "
       "(a day), found \"1e9\""},
      {"# nothing but a comment\n\n", "script t.script: no commands to run"},
      {"click Trays/Level[x]",
       "script t.script:1: click Trays/Level[x]: malformed object path \"Trays/Level[x]\""},
      {"expect shown Trays//Level",
       "script t.script:1: expect shown Trays//Level: malformed object path \"Trays//Level\""},
  };
  for (const auto& [text, message] : cases) {
    // No engine is involved: these errors are found while reading the text, before any command
    // runs.
    ScriptRunner s;
    Result<void> read = s.loadText(text, "t.script");
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.error(), message);
  }
}

TEST(Script, NearComparesWorldPositions) {
  // The well is at -5 inside a boat at 5, so its world position is the origin and the ball is 1 m
  // away: 1.1 passes and 0.9 fails. Comparing local positions would give about 5.1 m and fail the
  // first case.
  const std::pair<const char*, const char*> cases[] = {
      {"expect near Ball Boat/Well 1.1\n", ""},
      {"expect near Ball Boat/Well 0.9\n",
       "script t.script:1: expect near Ball Boat/Well 0.9: Ball is 1 m from Boat/Well (at 0, 1, "
       "0)"},
      {"expect near Ball Pier 5\n", "script t.script:1: expect near Ball Pier 5: no object Pier"},
  };
  for (const auto& [script, failure] : cases) {
    SceneTestContext ctx;
    ASSERT_TRUE(ctx.loadText(R"({"name": "n", "objects": [
      {"name": "Ball", "position": [0, 1, 0]},
      {"name": "Boat", "position": [0, 0, 5], "children": [{"name": "Well", "position": [0, 0, -5]}]}
    ]})",
                             "near.json"));
    ScriptResult r = runScript(ctx, script);
    // An empty expected failure marks the case that should pass.
    EXPECT_EQ(r.ok, *failure == 0) << script;
    EXPECT_EQ(r.failure, failure);
  }
}

// Line ends and a byte-order mark as editors write them; line numbers count the same either way.
TEST(Script, EveryLineEndAndAByteOrderMarkSplitLinesAsWritten) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
      std::string text =
          std::string(mark) + "wait 0.5" + end + "# a comment" + end + end + "jump" + end;
      ScriptRunner s;
      Result<void> read = s.loadText(text, "t.script");
      EXPECT_FALSE(read.ok());
      // In the message below, a "\r" followed by another character is CRLF, and one followed by
      // the terminator is CR.
      EXPECT_EQ(read.error(), "script t.script:4: jump: unknown command")
          << "line end " << (end[0] == '\r' ? end[1] ? "CRLF" : "CR" : "LF") << ", mark "
          << (*mark ? "yes" : "no");
    }
  }
}

TEST(Script, LogAndScreenshotWithoutRenderer) {
  auto ctx = clickScene();
  ASSERT_TRUE(ctx);
  // Has to exist before the script runs to catch what it logs.
  LogCapture cap;
  ScriptResult r = runScript(*ctx, "log hello from the script\nscreenshot shot.png\n");
  EXPECT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(cap.count("hello from the script"), 1u);
  // A skipped screenshot is logged with its script line but does not fail the run.
  EXPECT_TRUE(cap.contains("t.script:2: screenshot skipped: no renderer"));
}

// ---- the executable ----

TEST(ScriptRun, ExitStatusFollowsTheScript) {
  tiderun::test::TempDir dir;
  std::string scene = tiderun::test::appFixture("panels.json").string();
  auto ok = tiderun::test::runTiderun({"--headless", "--verbose", "--scene-file", scene, "--script",
                                       tiderun::test::appFixture("shown.script").string(),
                                       "--data-dir", dir.path().string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.err.find("starting"), std::string::npos);

  // The path is passed on exactly as built here, and the message must repeat it in full.
  std::string failing = tiderun::test::appFixture("failing.script").string();
  auto bad = tiderun::test::runTiderun({"--headless", "--verbose", "--scene-file", scene,
                                        "--script", failing, "--data-dir", dir.path().string()});
  // Status 1 means the script was read and one of its steps failed.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(
      bad.err.find("script " + failing + ":4: expect shown Canvas/Panel: Canvas/Panel is hidden"),
      std::string::npos)
      << bad.err;
  // The run stops at the failing step, so nothing from further down the script may show up in the
  // output.
  EXPECT_EQ(bad.err.find("never reached"), std::string::npos);
}

// Status 2 is for a script that could not be read, which keeps it apart from the 1 of a failed
// step.
TEST(ScriptRun, AScriptThatCannotBeReadExitsTwoAndCarriageReturnsEndLines) {
  tiderun::test::TempDir dir;
  std::string scene = tiderun::test::appFixture("panels.json").string();
  auto run = [&](const std::filesystem::path& script) {
    return tiderun::test::runTiderun({"--headless", "--scene-file", scene, "--script",
                                      script.string(), "--data-dir", dir.path().string()});
  };
  // A folder gets its own message, distinct from that of a path that does not exist.
  std::filesystem::create_directory(dir / "scripts");
  auto folder = run(dir / "scripts");
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("script " + (dir / "scripts").string() + ": is a folder"),
            std::string::npos)
      << folder.err;
  auto missing = run(dir / "none.script");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.script: cannot open the file"), std::string::npos)
      << missing.err;

  // An old editor's line ends: the second line is a check of its own, and it fails.
  std::filesystem::path cr = dir / "cr.script";
  {
    // Binary mode writes the bytes untranslated, and the enclosing block closes the file before
    // the game is started to read it.
    std::ofstream out(cr, std::ios::binary);
    out << "wait 0.1\rexpect shown Canvas/Panel\r";
  }
  auto checked = run(cr);
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("cr.script:2: expect shown Canvas/Panel: Canvas/Panel is hidden"),
            std::string::npos)
      << checked.err;
}

TEST(ScriptRun, AHeadlessRunSkipsScreenshotsAndSaysWhy) {
  tiderun::test::TempDir dir;
  std::filesystem::path script = dir / "shot.script";
  // The temporary stream is destroyed at the end of this statement, so the script is complete on
  // disk before the run.
  std::ofstream(script) << "screenshot " << (dir / "shot.png").string() << "\n";
  auto r = tiderun::test::runTiderun({"--headless", "--scene-file",
                                      tiderun::test::appFixture("panels.json").string(), "--script",
                                      script.string(), "--data-dir", dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("shot.script:1: screenshot skipped: a headless run draws nothing"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));
}

// Drawn or not, a picture over the progress store is refused: the step fails, the store stays.
TEST(ScriptRun, AScreenshotOverTheStoreFails) {
  tiderun::test::TempDir dir;
  std::filesystem::path script = dir / "shot.script";
  // The target is the store inside the very data directory the run is given.
  std::ofstream(script) << "screenshot " << (dir / "progress.db").string() << "\n";
  auto r = tiderun::test::runTiderun({"--headless", "--scene-file",
                                      tiderun::test::appFixture("panels.json").string(), "--script",
                                      script.string(), "--data-dir", dir.path().string()});
  // The run is headless and would otherwise skip the picture and exit 0, so the refusal must take
  // precedence over the skip.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("shot.script:1: screenshot " + (dir / "progress.db").string() +
                       ": refusing to write over the progress store"),
            std::string::npos)
      << r.err;
}

// The shipped menu: a level button is one of five siblings of the same name in its tray.
TEST(Script, ClicksTheThirdLevelOfATrayInTheShippedMenu) {
  SceneTestContext ctx;
  ctx.engine().input().setScreen(1280, 720);
  // Two courses played through: the third is open.
  ctx.engine().store().setInt("Unlocked_Level1", 1);
  ctx.engine().store().setInt("Unlocked_Level2", 1);
  ASSERT_TRUE(ctx.loadFile("scenes/menu.json"));
  ctx.step(1);
  const std::string tray = "Canvas/Panel_LevelSelection/Body/Trays/Tray0/";
  // The privacy panel is accepted first, then Play leads to the level selection. Indices count
  // from 0 and labels from 1: "Level[2]" shows "3" and stores 2 in "MySelected_Level". Checking
  // "Level[0]/Selected" before and after proves that the mark moved and was not merely added.
  ScriptResult r = runScript(ctx,
                             "click Canvas/Panel_PrivacyPolicy/Body/Accept\n"
                             "click Canvas/Panel_Menu/Play\n"
                             "expect shown Canvas/Panel_LevelSelection\n"
                             "expect shown " +
                                 tray +
                                 "Level[0]/Selected\n"
                                 "expect text " +
                                 tray +
                                 "Level[2] 3\n"
                                 "click " +
                                 tray +
                                 "Level[2]\n"
                                 "expect key MySelected_Level 2\n"
                                 "expect shown " +
                                 tray +
                                 "Level[2]/Selected\n"
                                 "expect hidden " +
                                 tray + "Level[0]/Selected\n");
  EXPECT_TRUE(r.ok) << r.failure;
}
