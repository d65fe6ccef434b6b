#include "platform/analytics/JsonLinesAnalytics.h"

#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

// Events kept while the file cannot be written; older ones go first.
constexpr size_t kMaxQueued = 1000;

std::string utcNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms));
  return out;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file, bool initializeOnStartup)
    : m_file(std::move(file)), m_initializeOnStartup(initializeOnStartup) {}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  flush();
  if (m_fd >= 0) ::close(m_fd);
}

bool JsonLinesAnalytics::open() {
  if (m_fd >= 0) return true;
  if (m_failed) return false;
  int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    Log::error(m_file.string() + ": cannot open the analytics file: " + std::strerror(errno));
    m_failed = true;
    return false;
  }
  // A crash of the machine in the middle of an append can leave half a line: cut it off so every
  // line of the file stays readable.
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    off_t end = st.st_size;
    char last = 0;
    if (pread(fd, &last, 1, end - 1) == 1 && last != '\n') {
      off_t keep = 0;
      char buf[4096];
      for (off_t pos = end; pos > 0 && keep == 0;) {
        off_t from =
            pos > static_cast<off_t>(sizeof buf) ? pos - static_cast<off_t>(sizeof buf) : 0;
        ssize_t n = pread(fd, buf, static_cast<size_t>(pos - from), from);
        if (n <= 0) break;
        for (ssize_t i = n - 1; i >= 0; --i) {
          if (buf[i] == '\n') {
            keep = from + i + 1;
            break;
          }
        }
        pos = from;
      }
      if (ftruncate(fd, keep) == 0) {
        Log::warning(m_file.string() + ": cut off a torn last line of " +
                     std::to_string(end - keep) + " bytes");
      }
    }
  }
  m_fd = fd;
  return true;
}

void JsonLinesAnalytics::customEvent(const std::string& name, const Parameters& parameters) {
  nlohmann::json line = {{"time", utcNow()}, {"event", name}, {"parameters", parameters}};
  if (m_queue.size() >= kMaxQueued) m_queue.erase(m_queue.begin());
  // Invalid UTF-8 in a caller's text is replaced rather than thrown.
  m_queue.push_back(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void JsonLinesAnalytics::flush() {
  if (m_queue.empty() || !open()) return;
  std::string batch;
  for (const std::string& l : m_queue) batch += l;
  if (!writeAll(m_fd, batch)) {
    Log::error(m_file.string() + ": cannot append analytics events: " + std::strerror(errno));
    return;  // kept for the next flush
  }
  m_queue.clear();
}

}  // namespace engine
