#pragma once

#include "platform/analytics/Analytics.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// The analytics stand-in: each flush appends the queued events to one file as JSON lines
//   {"time":"2024-05-01T10:00:00.123Z","event":"GamePlay","parameters":{"LevelFailed":"3"}}
// so `jq` reads it. Every flush is one append of whole lines that reaches the file before flush()
// returns, so a crash of the game loses at most the events not flushed yet; a line torn by a crash
// of the machine is cut off on the next start.
class JsonLinesAnalytics : public Analytics {
 public:
  explicit JsonLinesAnalytics(std::filesystem::path file, bool initializeOnStartup = true);
  ~JsonLinesAnalytics() override;

  bool initializeOnStartup() const override { return m_initializeOnStartup; }
  void customEvent(const std::string& name, const Parameters& parameters) override;
  void flush() override;

  const std::filesystem::path& file() const { return m_file; }
  size_t queued() const { return m_queue.size(); }

 private:
  bool open();

  std::filesystem::path m_file;
  bool m_initializeOnStartup;
  std::vector<std::string> m_queue;
  int m_fd = -1;
  bool m_failed = false;
  bool m_appendFailureReported = false;  // until an append succeeds again
};

}  // namespace engine
