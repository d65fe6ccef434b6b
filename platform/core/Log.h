#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// How much a log line matters. Every line reaches every sink; the terminal shows only those at
// or above its level (warnings and errors unless the game runs verbose).
enum class LogLevel { Debug, Info, Warning, Error };

// The one debug log: plain lines with a level. Game thread and worker threads may write.
class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;
  using LevelSink = std::function<void(LogLevel level, std::string_view line)>;

  // Writes one line to every sink and, when its level is high enough, to the terminal.
  static void write(LogLevel level, std::string_view line);
  // The game's own developer lines: everything the behaviour logs as it goes.
  static void write(std::string_view line) { write(LogLevel::Debug, line); }
  // Something a player or developer may want to know: a screenshot saved, a gamepad connected.
  static void info(std::string_view line) { write(LogLevel::Info, line); }
  // Bad input or a missing part the game works around: a damaged file, a missing reference.
  static void warning(std::string_view line) { write(LogLevel::Warning, line); }
  // Something that does not work for this run: a store that cannot be written, a shader.
  static void error(std::string_view line) { write(LogLevel::Error, line); }

  // Adds a sink; returns an id for removeSink. Sinks run on the writing thread.
  static int addSink(Sink sink);
  static int addLevelSink(LevelSink sink);
  static void removeSink(int id);

  // Turns the terminal echo on or off (tests turn it off to keep output quiet).
  static void setEcho(bool on);
  static bool echo();
  // The lowest level the terminal shows; Warning by default.
  static void setEchoLevel(LogLevel lowest);
  static LogLevel echoLevel();
  // Where the echo goes; stderr by default (tests point it at a file of their own).
  static void setEchoStream(std::FILE* stream);
};

// Collects every line written while it lives, whatever its level; tests read `lines()`.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // The lines written at `level`, in order.
  std::vector<std::string> linesAt(LogLevel level) const;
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
