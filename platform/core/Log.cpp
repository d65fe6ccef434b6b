/*
 * Sends each log line to the registered sinks and, if its level is high enough, to an echo stream,
 * with one process-wide registry behind a mutex holding the settings for both. A write copies what
 * it needs under that lock and releases it before any output, so a changed setting applies to
 * writes that take the lock afterwards. LogCapture is built on the same sinks: it registers one
 * for its lifetime and keeps the lines in a state with its own mutex.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace engine {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, Log::LevelSink> sinks;
  int next = 1;
  bool echo = true;
  LogLevel echoLevel = LogLevel::Warning;
  std::FILE* stream = nullptr;  // nullptr: stderr
};

Registry& registry() {
  static Registry r;
  return r;
}

// Runs f with the registry locked, so f must not log or call another Log function: the mutex is
// not recursive. The plain auto return type copies the result out before the lock is released.
template <class F>
auto withRegistry(F&& f) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return f(r);
}

}  // namespace

void Log::write(LogLevel level, std::string_view line) {
  Registry& r = registry();
  std::vector<LevelSink> sinks;
  std::FILE* echo = nullptr;
  {
    std::lock_guard lock(r.mutex);
    if (r.echo && level >= r.echoLevel) echo = r.stream ? r.stream : stderr;
    // Calling copies outside the lock lets a sink log or remove itself without deadlock. A sink
    // removed meanwhile can still receive this one line.
    for (auto& [id, sink] : r.sinks) sinks.push_back(sink);
  }
  // A string_view need not end in a null character, so the length is passed as the precision.
  if (echo) std::fprintf(echo, "%.*s\n", static_cast<int>(line.size()), line.data());
  for (auto& sink : sinks) sink(level, line);
}

int Log::addSink(Sink sink) {
  return addLevelSink([sink = std::move(sink)](LogLevel, std::string_view line) { sink(line); });
}

int Log::addLevelSink(LevelSink sink) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Ids count up from 1 and are not reused, so removing an old id again cannot hit a newer sink.
  int id = r.next++;
  r.sinks.emplace(id, std::move(sink));
  return id;
}

void Log::removeSink(int id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.erase(id);
}

void Log::setEcho(bool on) {
  withRegistry([&](Registry& r) { r.echo = on; });
}
bool Log::echo() {
  return withRegistry([](Registry& r) { return r.echo; });
}
void Log::setEchoLevel(LogLevel lowest) {
  withRegistry([&](Registry& r) { r.echoLevel = lowest; });
}
LogLevel Log::echoLevel() {
  return withRegistry([](Registry& r) { return r.echoLevel; });
}
void Log::setEchoStream(std::FILE* stream) {
  withRegistry([&](Registry& r) { r.stream = stream; });
}

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::pair<LogLevel, std::string>> lines;
};

LogCapture::LogCapture() : m_state(std::make_shared<State>()) {
  std::shared_ptr<State> state = m_state;
  // The sink holds the shared state rather than this, because removeSink does not wait for writes
  // that have already copied it.
  m_id = Log::addLevelSink([state](LogLevel level, std::string_view line) {
    std::lock_guard lock(state->mutex);
    state->lines.emplace_back(level, line);
  });
}

LogCapture::~LogCapture() { Log::removeSink(m_id); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(m_state->mutex);
  std::vector<std::string> out;
  out.reserve(m_state->lines.size());
  for (const auto& l : m_state->lines) out.push_back(l.second);
  return out;
}

std::vector<std::string> LogCapture::linesAt(LogLevel level) const {
  std::lock_guard lock(m_state->mutex);
  std::vector<std::string> out;
  for (const auto& l : m_state->lines) {
    if (l.first == level) out.push_back(l.second);
  }
  return out;
}

bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(m_state->mutex);
  return std::any_of(m_state->lines.begin(), m_state->lines.end(),
                     [&](const auto& l) { return l.second.find(text) != std::string::npos; });
}

size_t LogCapture::count(std::string_view line) const {
  std::lock_guard lock(m_state->mutex);
  return static_cast<size_t>(std::count_if(m_state->lines.begin(), m_state->lines.end(),
                                           [&](const auto& l) { return l.second == line; }));
}

void LogCapture::clear() {
  std::lock_guard lock(m_state->mutex);
  m_state->lines.clear();
}

}  // namespace engine
