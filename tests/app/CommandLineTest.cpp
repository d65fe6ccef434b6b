// The executable's command line and its headless runner.
#include "platform/store/KeyValueStore.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using tiderun::test::runTiderun;

// Runs the executable once for each row and expects status 2 with the row's message on the error
// stream. The rows cover unknown options, missing values, values just outside a range, and options
// that need or exclude one another.
TEST(CommandLine, BadArgumentsExitWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A row meant to test a value also supplies the options that value depends on: "--frame-time 0"
  // comes with --headless and --frames, so that zero is the fault reported, while "--frame-time
  // 0.01" stands alone to show that --headless is required.
  const Case cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "--frames: expected a frame count"},
      {{"--scene", "-1"}, "--scene: expected a scene index"},
      {{"--window", "800by600"}, "--window: expected WIDTHxHEIGHT"},
      {{"--window", "0x600"}, "--window: expected WIDTHxHEIGHT"},
      {{"--seed", "-3"}, "--seed: expected a non-negative integer"},
      {{"--frame-time", "0", "--headless", "--frames", "1"}, "--frame-time: expected seconds"},
      {{"--frame-time", "0.01"}, "--frame-time needs --headless"},
      {{"--headless"}, "--headless needs --frames N"},
      {{"--scene", "1", "--scene-file", "x.json"}, "--scene and --scene-file cannot be combined"},
      {{"--replay", "a", "--script", "b"}, "--replay and --script cannot be combined"},
      {{"--replay", "a", "--seed", "1"}, "--replay takes its scene and seed from the replay file"},
      {{"--headless", "--frames", "1", "--screenshot", "a.png"}, "--screenshot needs a window"},
      {{"--sign-in", "maybe"}, "--sign-in: expected ask, accept or refuse"},
      {{"--notch", "-4"}, "--notch: expected pixels from 0 to 1000"},
      {{"--ad-fill-rate", "1.5"}, "--ad-fill-rate: expected a share from 0 to 1"},
      {{"--ad-load-failure", "-0.1"}, "--ad-load-failure: expected a share from 0 to 1"},
      {{"--ad-latency", "90"}, "--ad-latency: expected seconds from 0 to 60"},
      {{"--ad-show-failure"}, "--ad-show-failure needs a value"},
      {{"--ad-cap", "180"}, "--ad-cap: expected NEW,SPACING in seconds"},
      {{"--ad-cap", "180,-1"}, "--ad-cap: expected NEW,SPACING in seconds"},
      {{"--cross-promotion-url", "file:///etc/passwd"},
       "--cross-promotion-url: expected an http or https address"},
      {{"--courses", "3"}, "--courses needs --autoplay"},
      {{"--keep-progress"}, "--keep-progress needs --autoplay"},
      {{"--autoplay", "--courses", "0"}, "--courses: expected a number of courses (1 to 4096)"},
      {{"--autoplay", "--courses", "4097"}, "--courses: expected a number of courses"},
  };
  for (const Case& c : cases) {
    auto r = runTiderun(c.args);
    EXPECT_EQ(r.status, 2) << c.args.front();
    // The message is searched for as a part of the output, so a row may give just its beginning,
    // as the 4097 row does by leaving out the bounds that the row for 0 spells out.
    EXPECT_NE(r.err.find("tiderun: " + c.message), std::string::npos) << r.err;
  }
}

TEST(CommandLine, HelpAndVersion) {
  // Help must go to standard output with status 0. A few options are looked up instead of the
  // whole text, so rewording the help does not break the test.
  auto help = runTiderun({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--scene-file FILE"), std::string::npos);
  EXPECT_NE(help.out.find("--ad-fill-rate R"), std::string::npos);
  EXPECT_NE(help.out.find("--ad-offline"), std::string::npos);
  EXPECT_NE(help.out.find("--verbose"), std::string::npos);
  EXPECT_NE(help.out.find("--developer"), std::string::npos);
  auto version = runTiderun({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version line is compared whole, newline included, so nothing else may be printed to
  // standard output.
  EXPECT_EQ(version.out, std::string("tiderun ") + TIDERUN_VERSION + "\n");
}

TEST(HeadlessRunner, StepsTheSceneAndSummarises) {
  tiderun::test::TempDir dir;
  auto r =
      runTiderun({"--headless", "--scene-file", tiderun::test::appFixture("ball.json").string(),
                  "--frames", "90", "--data-dir", dir.path().string(), "--seed", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 90 frames make 1.500 s, so the run is expected to step 1/60 s a frame when no --frame-time is
  // given. The text stops after "state " because the value that follows is not checked.
  EXPECT_NE(r.out.find("tiderun: 90 frames, scene Ball, 1.500 s, seed 5, state "),
            std::string::npos)
      << r.out;
}

// The menu's first minute writes developer lines; the terminal shows them only when asked.
TEST(HeadlessRunner, TheTerminalShowsDeveloperLinesOnlyWithVerbose) {
  tiderun::test::TempDir dir;
  // The script gives the run its length, so no --frames is passed. Its screenshot command is on
  // the third line, which is where the "menu.txt:3" of the expected warning comes from.
  const std::filesystem::path script = dir / "menu.txt";
  std::ofstream(script) << "click Canvas/Panel_PrivacyPolicy/Body/Accept\n"
                           "wait 2\n"
                           "screenshot "
                        << (dir / "shot.png").string() << "\n";
  const std::string developerLines[] = {"Package Name IS :", "Ad command: initialize",
                                        "vibration 30 ms: no gamepad to rumble"};
  const std::string warning = "menu.txt:3: screenshot skipped";
  for (bool verbose : {false, true}) {
    // Each run gets its own data folder. With a shared one the second run would start from what
    // the first had saved, and the click on the privacy panel might not meet the same menu.
    const std::string data = (dir / (verbose ? "verbose" : "quiet")).string();
    std::vector<std::string> args = {"--headless", "--data-dir", data, "--script", script.string()};
    if (verbose) args.push_back("--verbose");
    auto r = runTiderun(args);
    // ASSERT ends the test here, since the log of a failed run would only add misleading failures
    // below.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line : developerLines) {
      // One comparison covers both runs: the line must be present when verbose is true and absent
      // when it is false.
      EXPECT_EQ(r.err.find(line) != std::string::npos, verbose) << line << "\n" << r.err;
    }
    EXPECT_NE(r.err.find(warning), std::string::npos) << "warnings always show\n" << r.err;
  }
}

// A scene file that cannot be used ends the run with status 2, whether its content is wrong or the
// file does not exist.
TEST(HeadlessRunner, MalformedSceneExitsTwoWithTheLoaderMessage) {
  tiderun::test::TempDir dir;
  std::string file = tiderun::test::appFixture("broken.json").string();
  auto r = runTiderun(
      {"--headless", "--scene-file", file, "--frames", "5", "--data-dir", dir.path().string()});
  EXPECT_EQ(r.status, 2);
  // The message must lead to the exact field: the file, then the path through the first object and
  // its first component to mass.
  EXPECT_NE(r.err.find("broken.json: objects[0].components[0].mass:"), std::string::npos) << r.err;

  auto missing = runTiderun({"--headless", "--scene-file", (dir / "none.json").string(), "--frames",
                             "5", "--data-dir", dir.path().string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;
}

// A scene number that parses correctly can still have no scene behind it; that is found on lookup
// and also gives status 2.
TEST(HeadlessRunner, SceneIndexOutsideTheBuildList) {
  tiderun::test::TempDir dir;
  auto r = runTiderun(
      {"--headless", "--scene", "999", "--frames", "1", "--data-dir", dir.path().string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no scene 999 in"), std::string::npos) << r.err;
}

// Set-up would quietly play the last course instead; the bot's verdict must name the one asked for.
TEST(HeadlessRunner, AutoplayOfACoursePastTheLastExitsTwo) {
  tiderun::test::TempDir dir;
  auto r =
      runTiderun({"--headless", "--autoplay", "--level", "33", "--data-dir", dir.path().string()});
  EXPECT_EQ(r.status, 2);
  // The bot's verdict is looked for on standard output, not on the error stream where the option
  // errors above appear.
  EXPECT_NE(r.out.find("autoplay: there is no course 33; the courses are 1 to 32"),
            std::string::npos)
      << r.out;
  // No course may be reported as finished, which would show that another one had been played in
  // place of 33.
  EXPECT_EQ(r.out.find("finished"), std::string::npos) << r.out;
}

// A bot session that stands for a player's: one run through several courses, each going on as the
// completion panel's Next does, on the data folder's own progress, replay and analytics.
TEST(HeadlessRunner, AutoplayKeepingProgressSavesEveryCoursesCoinsInTheDataFolder) {
  tiderun::test::TempDir dir;
  auto r = runTiderun({"--headless", "--autoplay", "--level", "1", "--courses", "3",
                       "--keep-progress", "--seed", "1", "--data-dir", dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Courses are numbered from 1 here and on the command line, while the store counts levels from
  // 0.
  for (int course = 1; course <= 3; ++course) {
    EXPECT_NE(r.out.find("autoplay: course " + std::to_string(course) + " finished"),
              std::string::npos)
        << r.out;
  }
  // The run must stop after the three courses asked for, although a fourth exists.
  EXPECT_EQ(r.out.find("course 4"), std::string::npos) << r.out;
  {
    // The inner block closes the store again as soon as the two values are read.
    engine::KeyValueStore store(dir / "progress.db");
    // Each completion pays 25 coins through LevelComplete, so three courses give 3 * 25 = 75.
    EXPECT_EQ(store.getInt("MyBalance"), 75);
    // The third course has index 2, and completing it unlocks index 3, hence the 3 in the key.
    EXPECT_EQ(store.getInt("Unlocked_Level3"), 1) << "the third completion unlocks the fourth";
  }
  EXPECT_GT(std::filesystem::file_size(dir / "last-run.replay"), 0u);
  EXPECT_GT(std::filesystem::file_size(dir / "analytics.jsonl"), 0u);

  // Without it the bot's coins are its own.
  tiderun::test::TempDir other;
  // A second folder is needed because the first already holds the files whose absence is checked
  // here.
  auto plain =
      runTiderun({"--headless", "--autoplay", "--level", "1", "--data-dir", other.path().string()});
  EXPECT_EQ(plain.status, 0) << plain.out;
  EXPECT_FALSE(std::filesystem::exists(other / "progress.db"));
  EXPECT_FALSE(std::filesystem::exists(other / "last-run.replay"));
}

// Whatever lies at a path the command line names, the run refuses it with a message and status 2:
// never a wait for a writer, an allocation of the device's endless bytes or a loop over the number.
TEST(HeadlessRunner, DevicesFifosAndHugeNumbersExitTwo) {
  tiderun::test::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  // The fifo has no writer, so a plain open for reading would block. Without the fifo its rows
  // would only test a missing file, so the test stops if it cannot be made.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string data = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The same device and fifo are given to the script, scene file and replay options, since each is
  // expected to refuse them; --scene is tried with the device alone.
  const Case cases[] = {
      {{"--headless", "--script", "/dev/zero"}, "script /dev/zero: is not a regular file"},
      {{"--headless", "--script", fifo}, "fifo: is not a regular file"},
      {{"--headless", "--frames", "1", "--scene", "/dev/zero"}, "/dev/zero: is not a regular file"},
      {{"--headless", "--frames", "1", "--scene-file", "/dev/zero"},
       "/dev/zero: is not a regular file"},
      {{"--headless", "--frames", "1", "--scene-file", fifo}, "fifo: is not a regular file"},
      {{"--headless", "--replay", "/dev/zero"}, "/dev/zero: cannot open the replay file"},
      {{"--headless", "--replay", fifo}, "fifo: cannot open the replay file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Added to a copy, so that c.args.back() in the failure text still names the row's own last
    // argument.
    args.insert(args.end(), {"--data-dir", data});
    auto r = runTiderun(args);
    EXPECT_EQ(r.status, 2) << c.args[1] << " " << c.args.back() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }

  // 2147483647 is the largest 32-bit int. It parses as a number, so the refusal must come from the
  // course check, as it does for 33.
  auto far = runTiderun({"--headless", "--autoplay", "--level", "2147483647", "--data-dir", data});
  EXPECT_EQ(far.status, 2);
  EXPECT_NE(far.out.find("autoplay: there is no course 2147483647"), std::string::npos) << far.out;
  // With 4096 courses the last one asked for would lie past the int range, so the first course has
  // to be refused before any such sum or loop matters.
  auto farMany = runTiderun({"--headless", "--autoplay", "--level", "2147483647", "--courses",
                             "4096", "--data-dir", data});
  EXPECT_EQ(farMany.status, 2) << farMany.err;
  EXPECT_NE(farMany.out.find("autoplay: there is no course 2147483647"), std::string::npos)
      << farMany.out;
}
