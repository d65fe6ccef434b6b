/*
 * Checks that analytics events stay in memory until a flush appends them to a file of JSON lines,
 * and that a file in trouble is reported once and left with whole lines only. The tests work on a
 * file in a throwaway folder, read it back through a parser that fails the test on a broken line,
 * and count the captured log lines. Trouble comes from a torn last line, a missing folder, a
 * file-size limit and a faked free-space reading; events that could not be appended are expected
 * to be still queued.
 */
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/core/DiskSpace.h"
#include "platform/core/Log.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Folder {
  std::filesystem::path path;
  Folder() {
    // The random number keeps test runs that share the temp folder out of each other's files.
    path = std::filesystem::temp_directory_path() /
           ("tiderun-analytics-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    // With an error_code a failed clean-up is ignored; the throwing form would end the program
    // from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::vector<nlohmann::json> readLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  std::string line;
  // A file that does not exist yet yields an empty list, which the tests read as "nothing written
  // so far".
  while (std::getline(in, line)) {
    // The last argument turns exceptions off: a bad line becomes a discarded value, which fails
    // the is_object check, and reading goes on.
    out.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_TRUE(out.back().is_object()) << "unreadable line: " << line;
  }
  return out;
}

TEST(JsonLinesAnalytics, EventsWaitForTheFlushAndAreAppendedAcrossRuns) {
  Folder dir;
  const auto file = dir.path / "analytics.jsonl";
  {
    engine::JsonLinesAnalytics a(file);
    a.customEvent("GamePlay", {{"LevelFailed", "3"}});
    EXPECT_TRUE(readLines(file).empty()) << "queued, not written";
    a.flush();
    ASSERT_EQ(readLines(file).size(), 1u);
    a.customEvent("MainMenu", {{"PlayButtonClicked", "None"}});
    // A raw line break in the name or the value would split this record in two, so it must be
    // written escaped for the count of four to hold: one, then two, then one from the later run.
    a.customEvent("Odd \"name\"\n", {{"k\u00e9y", "line\nbreak"}});
    a.flush();
  }
  {
    engine::JsonLinesAnalytics later(file);  // the next start of the game
    later.customEvent("BallSelection", {{"BallSelected", "2"}});
    later.flush();
  }
  auto lines = readLines(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["event"], "GamePlay");
  EXPECT_EQ(lines[0]["parameters"], nlohmann::json({{"LevelFailed", "3"}}));
  EXPECT_EQ(lines[2]["event"], "Odd \"name\"\n");
  EXPECT_EQ(lines[2]["parameters"]["k\u00e9y"], "line\nbreak");
  EXPECT_EQ(lines[3]["event"], "BallSelection");
  for (const auto& l : lines) EXPECT_TRUE(l["time"].is_string());
}

TEST(JsonLinesAnalytics, AHalfWrittenLastLineIsCutOffBeforeTheNextAppend) {
  Folder dir;
  const auto file = dir.path / "analytics.jsonl";
  {
    std::ofstream out(file, std::ios::binary);
    out << R"({"time":"t","event":"GamePlay","parameters":{"A":"1"}})"
        << "\n"
        << R"({"time":"t","event":"GamePl)";  // the machine stopped here
  }
  // Capturing starts before the analytics object exists, so the message is caught whether the cut
  // happens on opening or on appending.
  engine::LogCapture log;
  engine::JsonLinesAnalytics a(file);
  a.customEvent("MainMenu", {{"PlayButtonClicked", "None"}});
  a.flush();
  auto lines = readLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["parameters"]["A"], "1");
  EXPECT_EQ(lines[1]["event"], "MainMenu");
  EXPECT_TRUE(log.contains("cut off a torn last line of 27 bytes"));
}

TEST(JsonLinesAnalytics, AFileThatCannotBeWrittenIsLoggedOnce) {
  engine::LogCapture log;
  engine::JsonLinesAnalytics a("/nonexistent-dir/analytics.jsonl");
  a.customEvent("GamePlay", {{"LevelFailed", "1"}});
  a.flush();
  a.flush();
  a.customEvent("GamePlay", {{"LevelFailed", "2"}});
  a.flush();
  // Three flushes failed, yet both events are still queued and only one message was logged.
  EXPECT_EQ(a.queued(), 2u);
  size_t lines = 0;
  for (const auto& l : log.lines())
    lines += l.find("cannot open the analytics file") != std::string::npos;
  EXPECT_EQ(lines, 1u);
}

// A disk that fills (here a file-size limit, which fails writes as a full disk does) fails every
// append: it is said once, and the file keeps whole lines only.
TEST(JsonLinesAnalytics, AFullDiskIsLoggedOnceAndTheFileKeepsWholeLines) {
  Folder folder;
  const std::filesystem::path file = folder.path / "analytics.jsonl";
  const int reported = engine::test::withFileSizeLimit(4096, [&] {
    engine::LogCapture log;
    engine::JsonLinesAnalytics a(file);
    // The values alone come to more than 60 * 150 = 9000 bytes, well past the limit of 4096, so
    // later appends must fail.
    for (int i = 0; i < 60; ++i) {
      a.customEvent("GamePlay", {{"LevelFailed", std::string(150, 'x') + std::to_string(i)}});
      a.flush();
    }
    int lines = 0;
    for (const auto& l : log.lines()) lines += l.find("cannot append") != std::string::npos;
    return lines;
  });
  EXPECT_EQ(reported, 1) << "lines saying the append failed";
  std::vector<nlohmann::json> lines = readLines(file);
  EXPECT_GT(lines.size(), 5u);
  EXPECT_LE(std::filesystem::file_size(file), 4096u);
}

// On a small disk the progress store's writes come first: while the free space is short of its
// reserve, events wait in memory (said once) and are appended once there is room.
TEST(JsonLinesAnalytics, EventsWaitWhileTheDiskIsShortOfTheStoresReserve) {
  Folder folder;
  const std::filesystem::path file = folder.path / "analytics.jsonl";
  // The probe captures this variable by reference, so changing it later changes the free space the
  // code under test sees.
  std::uint64_t free = engine::kStoreReserveBytes / 2;
  engine::setFreeBytesProbe([&](const std::filesystem::path&) { return free; });
  // Puts the default probe back even when an ASSERT leaves the test early; otherwise later tests
  // would call a lambda whose variable is gone.
  struct Restore {
    ~Restore() { engine::setFreeBytesProbe({}); }
  } restore;
  engine::LogCapture log;
  engine::JsonLinesAnalytics a(file);
  for (int i = 0; i < 3; ++i) {
    a.customEvent("GamePlay", {{"LevelFailed", std::to_string(i)}});
    a.flush();
  }
  EXPECT_EQ(a.queued(), 3u);
  EXPECT_TRUE(readLines(file).empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("room for the progress store"), std::string::npos)
      << log.lines()[0];

  // 64 MiB is now free, and one flush writes the three waiting events without a new one being
  // added.
  free = 64u << 20;
  a.flush();
  EXPECT_EQ(a.queued(), 0u);
  EXPECT_EQ(readLines(file).size(), 3u);
}

}  // namespace
