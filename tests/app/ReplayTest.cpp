// Recorded runs played back bit for bit, and damaged replay files.
#include "platform/core/DiskSpace.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/core/TypeInfo.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/playback/Replay.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <regex>

using namespace engine;
using tiderun::test::SceneTestContext;

// Pushes the ball with the stick and a little random wind, so input and seed both matter.
class Roller : public Component {
 public:
  static void bindType(TypeBuilder<Roller>& t);
  void onFixedUpdate() override {
    Rigidbody* body = getComponent<Rigidbody>();
    Input& in = engine().input();
    Vec3 push{in.getAxis("Horizontal"), 0, in.getAxis("Vertical")};
    // Elements of a braced initialiser are evaluated left to right, so x takes the first draw and
    // z the second with any compiler. Each fixed update uses exactly two draws, and a replay
    // matches only while both runs draw in the same order.
    Vec3 wind{Random::range(-0.5f, 0.5f), 0, Random::range(-0.5f, 0.5f)};
    // At full stick the push is 8 on an axis while the wind stays within half a unit, so input
    // decides where the ball goes and the wind still changes the exact bits.
    body->addForce((push * 8.0f) + wind, ForceMode::Force);
    if (in.getButtonDown("Jump")) body->addForce(Vec3{0, 4, 0}, ForceMode::Impulse);
  }
};
// Nothing is bound, as Roller has no fields of its own.
void Roller::bindType([[maybe_unused]] TypeBuilder<Roller>& t) {}

namespace {

// Where a run left the ball. recordRun and replayRun both return one, taken after their last step,
// for sameBits to compare.
struct Outcome {
  Vec3 position;
  Vec3 velocity;
};

// Types of this file only, registered by the tests that load scenes naming them.
static void registerReplayTestTypes() { registerComponent<Roller>("Roller"); }

// Gives recording and replay the same starting point: a fresh context with the fixture loaded and
// a Roller added to its ball by code. Returns null when the fixture does not load.
std::unique_ptr<SceneTestContext> ballScene() {
  registerReplayTestTypes();
  auto ctx = std::make_unique<SceneTestContext>();
  if (!ctx->loadFile(tiderun::test::appFixture("ball.json"))) return nullptr;
  ctx->object("Ball")->addComponent<Roller>();
  return ctx;
}

// Plays a run with uneven frame times and changing input, recording it.
Outcome recordRun(const std::filesystem::path& file, uint64_t seed) {
  auto ctx = ballScene();
  Engine& e = ctx->engine();
  // Seeding comes after the scene is built and before the first step, and replayRun keeps that
  // order. Draws made while loading then cannot shift the sequence the wind sees.
  Random::seed(seed);
  ReplayHeader h;
  h.seed = seed;
  h.scene = "ball.json";
  ReplayWriter w;
  std::string error;
  EXPECT_TRUE(w.open(file, h, &error)) << error;
  for (int i = 0; i < 240; ++i) {
    Input& in = e.input();
    // Full right for frames 0 to 79, a weaker push to the left for 80 to 159, then nothing, while
    // the vertical axis follows a sine throughout.
    in.setAxis("Horizontal", i < 80 ? 1.0f : i < 160 ? -0.37f : 0.0f);
    in.setAxis("Vertical", std::sin(static_cast<float>(i) * 0.1f));
    // The button is down for frame 100 alone, so a replay that is off by one frame would jump at
    // another moment and end elsewhere.
    in.setButton("Jump", i == 100);
    // The pointer moves three units a frame and is pressed for the first three frames of each
    // fifty: 0 to 2, 50 to 52 and so on.
    in.setPointer(Vec2(static_cast<float>(i * 3), 200), i % 50 < 3);
    // The frame time climbs from about 16.7 ms at i % 7 == 0 to about 24.5 ms at 6, then starts
    // over. A replay that assumed a constant step would drift from the recording.
    float dt = 1.0f / 60.0f + static_cast<float>(i % 7) * 0.0013f;
    ReplayFrame f;
    f.dt = dt;
    e.step(dt);
    // The input is copied after the step, so the frame holds the state as the step left it, next
    // to the dt that step was given.
    f.input = in.state();
    w.add(f);
  }
  // The writer has to be closed before the caller opens the same file for reading.
  EXPECT_TRUE(w.close());
  Rigidbody* body = ctx->component<Rigidbody>("Ball");
  return {ctx->object("Ball")->transform().position(), body->velocity()};
}

// Rebuilds the scene and drives it from the replay alone: the seed from the header, the input
// through the source, and the frame times from nextDt until the frames run out.
Outcome replayRun(const Replay& r) {
  auto ctx = ballScene();
  Engine& e = ctx->engine();
  Random::seed(r.header.seed);
  ReplayInput source(r);
  e.input().setSource(&source);
  while (!source.finished()) e.step(source.nextDt());
  // The source is declared after the context and so is destroyed before it. Detaching it here
  // keeps the engine from holding a dangling pointer while it is torn down.
  e.input().setSource(nullptr);
  return {ctx->object("Ball")->transform().position(),
          ctx->component<Rigidbody>("Ball")->velocity()};
}

// Compares bytes, not values: 0.0 and -0.0 count as different although == calls them equal, and a
// NaN matches a NaN with the same bits.
bool sameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Floats are compared exactly, without a tolerance, because the format is expected to keep their
// bits.
void expectSameInput(const InputState& a, const InputState& b) {
  EXPECT_EQ(a.axes, b.axes);
  EXPECT_EQ(a.buttons, b.buttons);
  EXPECT_EQ(a.keys, b.keys);
  EXPECT_EQ(a.pointer, b.pointer);
  EXPECT_EQ(a.pointerButtons, b.pointerButtons);
  EXPECT_EQ(a.pointerDelta, b.pointerDelta);
  EXPECT_EQ(a.scroll, b.scroll);
  // The loop indexes both lists by the length of the first, so unequal lengths must stop here.
  // ASSERT_EQ returns from this helper alone, and the calling test goes on.
  ASSERT_EQ(a.touches.size(), b.touches.size());
  for (size_t i = 0; i < a.touches.size(); ++i) {
    EXPECT_EQ(a.touches[i].id, b.touches[i].id);
    EXPECT_EQ(a.touches[i].position, b.touches[i].position);
  }
}

}  // namespace

TEST(Replay, PlaysBackBitForBit) {
  tiderun::test::TempDir dir;
  Outcome recorded = recordRun(dir / "run.replay", 42);
  // The ball went somewhere: the run is not trivially equal.
  EXPECT_GT(std::abs(recorded.position.x) + std::abs(recorded.position.z), 0.5f);

  Result<Replay> read = readReplay(dir / "run.replay");
  ASSERT_TRUE(read.ok()) << read.error();
  // A reference, not a copy: changing the seed through it below changes the replay handed to the
  // second replayRun.
  Replay& r = *read;
  ASSERT_EQ(r.frames.size(), 240u);
  EXPECT_EQ(r.header.seed, 42u);
  EXPECT_EQ(r.header.scene, "ball.json");

  Outcome replayed = replayRun(r);
  EXPECT_TRUE(sameBits(recorded.position, replayed.position))
      << recorded.position.x << "," << recorded.position.y << "," << recorded.position.z << " vs "
      << replayed.position.x << "," << replayed.position.y << "," << replayed.position.z;
  EXPECT_TRUE(sameBits(recorded.velocity, replayed.velocity));

  // A different seed changes the wind and so the outcome: the seed really is replayed.
  r.header.seed = 43;
  EXPECT_FALSE(sameBits(recorded.position, replayRun(r).position));
}

TEST(Replay, FramesRoundTripExactly) {
  ReplayFrame f;
  // This value has no exact binary form, so a trip through rounded decimal text could come back
  // with other bits.
  f.dt = 0.0171f;
  f.screenWidth = 1920;
  f.screenHeight = 1080;
  f.dpi = 144;
  f.focusLost = true;
  f.input.axes["Horizontal"] = -0.25f;
  f.input.axes["Mouse X"] = 1.5f;
  f.input.buttons["Jump"] = true;
  f.input.keys = {Key::Escape, Key::W};
  f.input.pointer = Vec2(10.5f, 20.25f);
  f.input.pointerButtons = {true, false, true};
  f.input.pointerDelta = Vec2(-3, 4);
  f.input.scroll = 2;
  // The ids are neither consecutive nor equal to the indices, so a reader that numbered the
  // touches itself would be noticed.
  f.input.touches = {{5, Vec2(1, 2)}, {9, Vec2(3, 4)}};
  ReplayHeader h;
  // With all 64 bits set, a seed that passed through a narrower integer or a double would not
  // survive.
  h.seed = 0xFFFFFFFFFFFFFFFFull;
  h.scene = "index:1";
  h.frameTime = 1.0f / 60.0f;
  // The length is given because the text has a zero byte in it: 6 letters, the zero and 4 letters
  // make 11. Without it the string would end after the first six.
  h.store = std::string("SQLite\0data", 11);
  Result<Replay> parsed =
      parseReplay(serialiseHeader(h) + serialiseFrame(f) + serialiseFrame(ReplayFrame{}), "mem");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Replay& r = *parsed;
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.header.seed, h.seed);
  EXPECT_EQ(r.header.store, h.store);
  EXPECT_EQ(r.header.frameTime, h.frameTime);
  EXPECT_EQ(r.frames[0].dt, f.dt);
  EXPECT_EQ(r.frames[0].screenWidth, 1920);
  EXPECT_TRUE(r.frames[0].focusLost);
  expectSameInput(r.frames[0].input, f.input);
  // The second frame was written with default input, so anything left over from the full frame
  // before it would show up here.
  expectSameInput(r.frames[1].input, InputState{});
}

TEST(Replay, DamagedFilesNameTheByteAndFrame) {
  ReplayHeader h;
  h.scene = "index:0";
  std::string header = serialiseHeader(h);
  ReplayFrame f;
  f.input.axes["Horizontal"] = 1;
  std::string frame = serialiseFrame(f);
  struct Case {
    std::string bytes;
    std::string expect;  // regular expression over the message
  };
  std::string badCount = header + frame;
  // The axis count of the second frame becomes absurd.
  std::string second = frame;
  uint32_t huge = 0x7FFFFFFF;
  // Byte 17 of a serialised frame is where its axis count starts. A change to the fields written
  // ahead of the count has to move this offset as well.
  std::memcpy(second.data() + 17, &huge, 4);
  // The position in a message is where the failed read began, not where the file ends: ten bytes
  // of header are reported at byte 8. Frames count from zero, so damage in the second one is named
  // frame 1.
  const Case cases[] = {
      {"", "byte 0: header: not a replay file"},
      {"TDRX" + header.substr(4), "byte 0: header: not a replay file"},
      {header.substr(0, 10), "byte 8: header: file ends early"},
      {header + frame + frame.substr(0, frame.size() - 3), "byte \\d+: frame 1: file ends early"},
      {header + frame + second, "byte \\d+: frame 1: count out of range"},
  };
  for (const Case& c : cases) {
    // A damaged file hands back no replay at all, only the message.
    Result<Replay> r = parseReplay(c.bytes, "x.replay");
    EXPECT_FALSE(r.ok());
    // The pattern is anchored to the file name at the start but open at the end, so a case gives
    // just the beginning of its message.
    EXPECT_TRUE(std::regex_search(r.error(), std::regex("^x\\.replay: " + c.expect))) << r.error();
  }
}

TEST(Replay, HeaderNamesOnlyABuildListSceneOrAFileUnderContent) {
  struct Case {
    std::string scene;
    std::string sceneText;
    std::string error;  // empty: accepted
  };
  // An absolute path is accepted when the header carries the scene's text, as with /tmp/mine.json,
  // and refused when that text is empty, as with /etc/passwd. An index must be digits to its end:
  // 12 passes, while -1 and 3x do not.
  const Case cases[] = {
      {"index:0", "", ""},
      {"index:12", "", ""},
      {"scenes/menu.json", "", ""},
      {"/tmp/mine.json", R"({"name": "Mine", "objects": []})", ""},  // carried inside
      {"index:", "", "scene \"index:\": the build-list index is not a number"},
      {"index:one", "", "scene \"index:one\": the build-list index is not a number"},
      {"index:-1", "", "scene \"index:-1\": the build-list index is not a number"},
      {"index:3x", "", "scene \"index:3x\": the build-list index is not a number"},
      {"/etc/passwd", "", "scene \"/etc/passwd\" is neither a build-list index nor a file under"},
      {"../../secret.json", "", "scene \"../../secret.json\" is neither a build-list index"},
      {"", "", "scene \"\" is neither a build-list index nor a file under"},
  };
  for (const Case& c : cases) {
    ReplayHeader h;
    h.scene = c.scene;
    h.sceneText = c.sceneText;
    Result<Replay> r = parseReplay(serialiseHeader(h) + serialiseFrame(ReplayFrame{}), "x.replay");
    const std::string& error = r.error();
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.scene << ": " << error;
      EXPECT_EQ(r->header.sceneText, c.sceneText);
    } else {
      EXPECT_FALSE(r.ok()) << c.scene;
      // The offset itself is left open here; the file name before it and the header message after
      // it are checked separately.
      EXPECT_NE(error.find("x.replay: byte "), std::string::npos) << error;
      EXPECT_NE(error.find(": header: " + c.error), std::string::npos) << error;
    }
  }
}

TEST(Replay, FilesStopAtTheSizeCap) {
  tiderun::test::TempDir dir;
  // Frames of some 4 MiB each reach the cap in a few steps.
  ReplayFrame big;
  // The number in front keeps the 4000 names distinct, since equal keys would collapse into one
  // map entry. At a little over 1000 bytes a name, about sixteen such frames fit under 64 MiB.
  for (int i = 0; i < 4000; ++i) big.input.axes[std::to_string(i) + std::string(1000, 'a')] = 1;
  ReplayHeader h;
  h.scene = "index:0";
  LogCapture log;
  ReplayWriter w;
  std::string error;
  ASSERT_TRUE(w.open(dir / "long.replay", h, &error)) << error;
  // Adding goes on past the cap on purpose: the writer has to ignore the surplus frames by itself.
  for (int i = 0; i < 20; ++i) w.add(big);
  // Stopping at the cap is not a failure, so close still succeeds, and frames() then tells how
  // many were kept.
  ASSERT_TRUE(w.close());
  EXPECT_LT(w.frames(), 20);
  // Several frames are turned away, yet the log holds one line. The assertion also guards the
  // index below.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("long.replay: the replay reached 64 MiB after "), std::string::npos)
      << log.lines()[0];
  EXPECT_LE(std::filesystem::file_size(dir / "long.replay"), kMaxReplayBytes);
  Result<Replay> r = readReplay(dir / "long.replay");
  ASSERT_TRUE(r.ok()) << "what was recorded plays: " << r.error();
  EXPECT_EQ(r->frames.size(), static_cast<size_t>(w.frames()));

  // A file past the cap is refused at the cap, whatever follows, and hands back no frames.
  std::filesystem::resize_file(dir / "long.replay", kMaxReplayBytes + 1);
  Result<Replay> over = readReplay(dir / "long.replay");
  EXPECT_FALSE(over.ok());
  // 67108864 is 64 * 1024 * 1024, the offset of the first byte beyond the cap. Growing the file by
  // resize_file added zero bytes, yet the message speaks of the size and not of a broken frame.
  EXPECT_EQ(over.error(), (dir / "long.replay").string() +
                              ": byte 67108864: file: larger than the 64 MiB a replay may hold");
}

// A disk that fills (here a file-size limit, which fails writes as a full disk does): without
// room for the start the previous replay stays as it was; running out during the run leaves a
// file of whole frames that plays back, said once.
TEST(Replay, AFullDiskKeepsThePreviousReplayOrWholeFrames) {
  tiderun::test::TempDir dir;
  const std::filesystem::path file = dir / "last-run.replay";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before anything else opens it.
  std::ofstream(file) << "the previous run";
  // Steps inside the limit report through a return code, 0 for success, and the expectation after
  // the call lists what the others mean.
  const int result = engine::test::withFileSizeLimit(16384, [&] {
    ReplayHeader large;
    large.scene = "index:0";
    // A store of 20000 bytes is over the 16384-byte limit, so the header cannot be written even
    // before the first frame.
    large.store = std::string(20000, 's');
    ReplayWriter refused;
    std::string error;
    if (refused.open(file, large, &error)) return 4;
    if (error.find("the file is left as it was") == std::string::npos) return 5;
    std::ifstream previous(file);
    std::string text;
    std::getline(previous, text);
    if (text != "the previous run") return 6;

    ReplayHeader h;
    h.scene = "index:0";
    ReplayWriter w;
    if (!w.open(file, h, &error)) return 7;
    ReplayFrame f;
    f.input.axes["Horizontal"] = 0.5f;
    LogCapture log;
    // The ten letters of the axis name alone come to 20000 bytes over 2000 frames, so the limit is
    // certain to be hit during the run.
    for (int i = 0; i < 2000; ++i) w.add(f);
    // Running out of room must leave close successful, one log line, and a frame count above zero
    // but short of 2000.
    if (!w.close() || log.lines().size() != 1 || w.frames() == 0 || w.frames() >= 2000) return 8;
    Result<Replay> back = readReplay(file);
    return back.ok() && back->frames.size() == static_cast<size_t>(w.frames()) ? 0 : 9;
  });
  EXPECT_EQ(result, 0) << "4: opened, 5: message, 6: previous replay lost, 7: second open, "
                          "8: log or frames, 9: does not play back";
}

// On a small disk the progress store's writes come first: a replay is not begun, or stops, while
// the free space is short of the store's reserve; what it holds still plays back.
TEST(Replay, ARecordingLeavesTheStoresReserveFree) {
  tiderun::test::TempDir dir;
  const std::filesystem::path file = dir / "last-run.replay";
  std::ofstream(file) << "the previous run";
  std::uint64_t free = engine::kStoreReserveBytes / 2;
  // The probe captures free by reference, so the assignments further down change what the writer
  // sees as free space.
  engine::setFreeBytesProbe([&](const std::filesystem::path&) { return free; });
  // The destructor also runs when an ASSERT leaves the test early. Otherwise the probe would
  // outlive the local variable it refers to and be used by later tests.
  struct Restore {
    ~Restore() { engine::setFreeBytesProbe({}); }
  } restore;
  ReplayHeader h;
  h.scene = "index:0";
  std::string error;
  ReplayWriter refused;
  EXPECT_FALSE(refused.open(file, h, &error));
  EXPECT_NE(error.find("kept for the progress store"), std::string::npos) << error;
  std::ifstream previous(file);
  std::string text;
  std::getline(previous, text);
  EXPECT_EQ(text, "the previous run");

  free = 64u << 20;
  ReplayWriter w;
  ASSERT_TRUE(w.open(file, h, &error)) << error;
  ReplayFrame f;
  // The long name makes each frame more than 1000 bytes, so the hundred frames after the drop
  // would need over 100,000 bytes.
  f.input.axes[std::string(1000, 'h')] = 0.5f;
  LogCapture log;
  for (int i = 0; i < 200; ++i) {
    // Free space falls to exactly the reserve, not below it: nothing is left to spare, so any
    // further write would eat into it.
    if (i == 100) free = engine::kStoreReserveBytes;
    w.add(f);
  }
  ASSERT_TRUE(w.close());
  // The 100 frames added before the drop must all be there. The upper bound lets the writer notice
  // the drop some frames late, as long as it stops before the end.
  EXPECT_GE(w.frames(), 100);
  EXPECT_LT(w.frames(), 200);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("room for the progress store"), std::string::npos)
      << log.lines()[0];
  Result<Replay> back = readReplay(file);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->frames.size(), static_cast<size_t>(w.frames()));
}

// ---- the executable: record a headless run, then replay it ----

namespace {
// Takes the 16 hex digits after the word state in a run's printed summary, or returns an empty
// string when there are none.
std::string stateOf(const std::string& summary) {
  std::smatch m;
  if (std::regex_search(summary, m, std::regex("state ([0-9a-f]{16})"))) return m[1];
  return "";
}
}  // namespace

TEST(ReplayRun, HeadlessRecordingReplaysToTheSameState) {
  tiderun::test::TempDir dir;
  std::string scene = tiderun::test::appFixture("ball.json").string();
  auto rec = tiderun::test::runTiderun(
      {"--headless", "--scene-file", scene, "--frames", "150", "--seed", "7", "--frame-time",
       "0.0137", "--data-dir", dir.path().string(), "--record", (dir / "a.replay").string()});
  ASSERT_EQ(rec.status, 0) << rec.err;
  std::string recorded = stateOf(rec.out);
  // Without this check, two runs that both printed no state would compare as equal.
  ASSERT_FALSE(recorded.empty()) << rec.out;
  // Besides the file named by --record, the run leaves a recording of its own in the data
  // directory.
  EXPECT_TRUE(std::filesystem::exists(dir / "last-run.replay"));

  // Scene, seed, frame count and frame time are not passed again, so they have to come out of the
  // replay.
  auto play = tiderun::test::runTiderun(
      {"--headless", "--replay", (dir / "a.replay").string(), "--data-dir", dir.path().string()});
  ASSERT_EQ(play.status, 0) << play.err;
  EXPECT_EQ(stateOf(play.out), recorded) << rec.out << play.out;
  EXPECT_NE(play.out.find("150 frames"), std::string::npos) << play.out;

  // The same scene stepped differently ends elsewhere, so equal states mean something.
  auto other = tiderun::test::runTiderun(
      {"--headless", "--scene-file", scene, "--frames", "150", "--data-dir", dir.path().string()});
  // This run keeps the scene and the 150 frames but leaves out the seed and the frame time.
  EXPECT_NE(stateOf(other.out), recorded);
}

// What shapes a run beyond its input travels in the replay: a first session played with the ad
// network offline (so its script stops early), a notch, sign-in refused and a low fill rate plays
// back to the same state without naming them again; a replay may not be given them; an older
// replay, which carries none, plays with today's defaults.
TEST(ReplayRun, TheOptionsThatShapeARunTravelInTheReplay) {
  tiderun::test::TempDir dir;
  auto rec = tiderun::test::runTiderun(
      {"--headless", "--script", tiderun::test::scriptFixture("first_session.txt").string(),
       "--seed", "3", "--ad-offline", "--ad-fill-rate", "0.3", "--notch", "40", "--sign-in",
       "refuse", "--offline", "--data-dir", dir.path().string(), "--record",
       (dir / "a.replay").string()});
  const std::string recorded = stateOf(rec.out);
  ASSERT_FALSE(recorded.empty()) << rec.out << rec.err;
  Result<Replay> read = readReplay(dir / "a.replay");
  ASSERT_TRUE(read.ok()) << read.error();
  // The options come in a fixed order, not the command line's: --offline was given last and stands
  // first. The rate is 0.3 as a float, printed with nine significant digits, enough to read back
  // the same float. The seed is absent because the header has its own field for it.
  const std::vector<std::string> carried = {
      "--offline", "--ad-offline", "--ad-fill-rate", "0.300000012",
      "--sign-in", "refuse",       "--notch",        "40"};
  EXPECT_EQ(read->header.options, carried);

  auto play = tiderun::test::runTiderun(
      {"--headless", "--replay", (dir / "a.replay").string(), "--data-dir", dir.path().string()});
  ASSERT_EQ(play.status, 0) << play.err;
  EXPECT_EQ(stateOf(play.out), recorded) << rec.out << play.out;

  auto refused = tiderun::test::runTiderun(
      {"--headless", "--replay", (dir / "a.replay").string(), "--ad-offline"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--replay plays with the options the run was recorded with"),
            std::string::npos)
      << refused.err;

  // The same run written in the format before options still plays, with the defaults.
  Replay older = std::move(read).value();
  older.header.version = 2;
  older.header.options.clear();
  // A replay file is the serialised header followed directly by the serialised frames, so an older
  // one can be put together by hand.
  std::string bytes = serialiseHeader(older.header);
  for (const ReplayFrame& f : older.frames) bytes += serialiseFrame(f);
  // Binary mode keeps bytes that look like line ends from being translated on platforms that do
  // so.
  std::ofstream(dir / "old.replay", std::ios::binary) << bytes;
  Result<Replay> back = readReplay(dir / "old.replay");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->header.options.empty());
  auto old = tiderun::test::runTiderun(
      {"--headless", "--replay", (dir / "old.replay").string(), "--data-dir", dir.path().string()});
  EXPECT_EQ(old.status, 0) << old.err;
  // Seed and frames are those of the first run, so the difference comes from the options that were
  // left out.
  EXPECT_NE(stateOf(old.out), recorded) << "the defaults change the run";
}

TEST(ReplayRun, TruncatedReplayIsRefusedWithItsPosition) {
  tiderun::test::TempDir dir;
  std::string scene = tiderun::test::appFixture("ball.json").string();
  auto rec = tiderun::test::runTiderun({"--headless", "--scene-file", scene, "--frames", "20",
                                        "--data-dir", dir.path().string(), "--record",
                                        (dir / "a.replay").string()});
  ASSERT_EQ(rec.status, 0) << rec.err;
  auto size = std::filesystem::file_size(dir / "a.replay");
  // Five bytes are less than one frame, so the cut damages the last frame alone. Of 20 frames
  // counted from zero that is frame 19, and the 19 whole ones before it are not played either.
  std::filesystem::resize_file(dir / "a.replay", size - 5);
  auto play = tiderun::test::runTiderun(
      {"--headless", "--replay", (dir / "a.replay").string(), "--data-dir", dir.path().string()});
  EXPECT_EQ(play.status, 2);
  EXPECT_TRUE(
      std::regex_search(play.err, std::regex("a\\.replay: byte \\d+: frame 19: file ends early")))
      << play.err;
}

TEST(ReplayRun, WindowedRecordingReplaysHeadlessToTheSameState) {
  tiderun::test::TempDir dir;
  // These SDL drivers need no display and no sound device, so the windowed path can run on a
  // machine without either.
  const std::vector<std::string> offscreen = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  std::string scene = tiderun::test::appFixture("ball.json").string();
  // Wall-clock frames: the recorded frame times are whatever the machine took.
  auto rec = tiderun::test::runTiderun(
      {"--scene-file", scene, "--frames", "40", "--window", "320x200", "--verbose", "--data-dir",
       dir.path().string(), "--screenshot", (dir / "last.png").string()},
      offscreen);
  // Status 3 is sorted out before the assertion on 0, so a machine that cannot create the graphics
  // context skips the test and does not fail it.
  if (rec.status == 3) GTEST_SKIP() << "no offscreen GL here: " << rec.err;
  ASSERT_EQ(rec.status, 0) << rec.err;
  EXPECT_NE(rec.err.find("first frame drawn"), std::string::npos) << rec.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "last.png"));
  // This run was given no --record, so its recording is the automatic one. Both runs share a data
  // directory, and playing a copy under another name keeps the input apart from last-run.replay.
  std::filesystem::copy_file(dir / "last-run.replay", dir / "windowed.replay");

  auto play =
      tiderun::test::runTiderun({"--headless", "--replay", (dir / "windowed.replay").string(),
                                 "--data-dir", dir.path().string()});
  ASSERT_EQ(play.status, 0) << play.err;
  // The playback is told neither the window size nor the frame times; each recorded frame has
  // fields for both.
  EXPECT_EQ(stateOf(play.out), stateOf(rec.out)) << rec.out << play.out;
}
