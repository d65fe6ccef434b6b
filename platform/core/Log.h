#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The one debug log: plain lines, no levels. Game thread and worker threads may write.
class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Writes one line to every sink (stderr by default).
  static void write(std::string_view line);

  // Adds a sink; returns an id for removeSink. Sinks run on the writing thread.
  static int addSink(Sink sink);
  static void removeSink(int id);

  // Turns the default stderr sink on or off (tests turn it off to keep output quiet).
  static void setEcho(bool on);
};

// Collects every line written while it lives; tests read `lines()`.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;  // some line contains text
  size_t count(std::string_view line) const;   // lines equal to line
  void clear();

 private:
  int m_id;
  struct State;
  // Shared with the sink: a write already under way on another thread may still reach it.
  std::shared_ptr<State> m_state;
};

}  // namespace engine
