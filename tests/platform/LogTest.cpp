#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  stop = true;
  writer.join();
  EXPECT_EQ(seen, 2000u);
}
