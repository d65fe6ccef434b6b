#include "platform/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace engine {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, Log::Sink> sinks;
  int next = 1;
  bool echo = true;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void Log::write(std::string_view line) {
  Registry& r = registry();
  std::vector<Sink> sinks;
  bool echo;
  {
    std::lock_guard lock(r.mutex);
    echo = r.echo;
    for (auto& [id, sink] : r.sinks) sinks.push_back(sink);
  }
  if (echo) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  for (auto& sink : sinks) sink(line);
}

int Log::addSink(Sink sink) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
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
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.echo = on;
}

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : m_state(std::make_shared<State>()) {
  std::shared_ptr<State> state = m_state;
  m_id = Log::addSink([state](std::string_view line) {
    std::lock_guard lock(state->mutex);
    state->lines.emplace_back(line);
  });
}

LogCapture::~LogCapture() { Log::removeSink(m_id); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->lines;
}

bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(m_state->mutex);
  return std::any_of(m_state->lines.begin(), m_state->lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

size_t LogCapture::count(std::string_view line) const {
  std::lock_guard lock(m_state->mutex);
  return static_cast<size_t>(std::count(m_state->lines.begin(), m_state->lines.end(), line));
}

void LogCapture::clear() {
  std::lock_guard lock(m_state->mutex);
  m_state->lines.clear();
}

}  // namespace engine
