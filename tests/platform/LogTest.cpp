/*
 * Checks that log captures count correctly under a second writing thread, and that the echo level
 * filters the terminal stream while captures still receive lines of lower levels. The level test
 * writes one line per level through the static Log functions, then compares the echoed file with a
 * LogCapture. Echo settings are global, so EchoToFile saves and restores them around each case.
 */
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace engine;

// A capture may end while another thread is in the middle of writing to it.
TEST(LogTest, CaptureEndingWhileAnotherThreadWritesIsSafe) {
  std::atomic<bool> stop{false};
  std::thread writer([&stop] {
    while (!stop.load()) Log::write("from the worker");
  });
  size_t seen = 0;
  for (int i = 0; i < 2000; ++i) {
    LogCapture cap;
    Log::write("from the game");
    seen += cap.count("from the game");
  }
  // Must precede the join, since the worker loops until it sees the flag.
  stop = true;
  writer.join();
  EXPECT_EQ(seen, 2000u);
}

namespace {

// Points the terminal echo at a file of the test's own and puts everything back afterwards.
struct EchoToFile {
  std::FILE* file = std::tmpfile();
  // Member initializers run before the constructor body, so these hold the settings from before
  // echo was switched on.
  bool wasOn = Log::echo();
  LogLevel wasLevel = Log::echoLevel();
  EchoToFile() {
    Log::setEchoStream(file);
    Log::setEcho(true);
  }
  ~EchoToFile() {
    Log::setEcho(wasOn);
    Log::setEchoLevel(wasLevel);
    // Detach the stream before closing it, or Log would keep a closed file.
    Log::setEchoStream(nullptr);
    std::fclose(file);
  }
  std::string text() {
    std::fflush(file);
    // A stream opened for update needs a reposition between writing and reading.
    std::rewind(file);
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, file)) out.append(buf, n);
    return out;
  }
};

void writeOneOfEach() {
  Log::write("Ad command: Success");
  Log::info("screenshot saved: a.png");
  Log::warning("settings.json: fillRate: expected a number");
  Log::error("progress.db: could not write");
}

}  // namespace

TEST(LogTest, TheTerminalShowsWarningsAndErrorsUnlessVerboseWhileSinksSeeEveryLine) {
  struct Case {
    LogLevel lowest;
    const char* terminal;
  } cases[] = {
      {LogLevel::Warning,
       "settings.json: fillRate: expected a number\nprogress.db: could not write\n"},
      {LogLevel::Debug,
       "Ad command: Success\nscreenshot saved: a.png\nsettings.json: fillRate: expected a "
       "number\nprogress.db: could not write\n"},
  };
  for (const Case& c : cases) {
    EchoToFile echo;
    Log::setEchoLevel(c.lowest);
    LogCapture capture;
    writeOneOfEach();
    EXPECT_EQ(echo.text(), c.terminal);
    EXPECT_EQ(capture.lines().size(), 4u) << "a capture sees every level";
    EXPECT_EQ(capture.linesAt(LogLevel::Debug), std::vector<std::string>{"Ad command: Success"});
    EXPECT_EQ(capture.linesAt(LogLevel::Error),
              std::vector<std::string>{"progress.db: could not write"});
  }
}
