#include "platform/analytics/JsonLinesAnalytics.h"

#include "platform/core/DiskSpace.h"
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
  // Never through a link to another place, nor into a fifo or a device.
  int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                  0644);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = errno;
    Log::error(m_file.string() + ": cannot open the analytics file: " +
               (fd < 0 && code == ELOOP ? std::string("it is a symbolic link")
                : fd < 0                ? std::string(std::strerror(code))
                                        : std::string("it is not a regular file")));
    if (fd >= 0) ::close(fd);
    m_failed = true;
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A crash of the machine in the middle of an append can leave half a line: cut it off so every
  // line of the file stays readable.
  if (st.st_size > 0) {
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
  // On a small disk the store's writes come first: events wait while room is short.
  if (freeBytes(m_file) < kStoreReserveBytes + batch.size()) {
    if (!m_appendFailureReported) {
      Log::warning(m_file.string() +
                   ": the disk is nearly full; analytics events are kept (at most " +
                   std::to_string(kMaxQueued) + ") to leave room for the progress store");
      m_appendFailureReported = true;
    }
    return;
  }
  const off_t before = lseek(m_fd, 0, SEEK_END);
  if (!writeAll(m_fd, batch)) {
    const int code = errno;
    // Whole lines or none: a part of the batch would tear the line the next append follows.
    if (before < 0 || ftruncate(m_fd, before) != 0) {
      ::close(m_fd);  // opened again by the next flush, which cuts the torn line off
      m_fd = -1;
    }
    // A full disk fails every append until room is made; one line says it all.
    if (!m_appendFailureReported) {
      Log::error(m_file.string() + ": cannot append analytics events: " +
                 std::strerror(code != 0 ? code : ENOSPC) + "; they are kept (at most " +
                 std::to_string(kMaxQueued) + ") and appended once the file can be written");
      m_appendFailureReported = true;
    }
    return;  // kept for the next flush
  }
  m_appendFailureReported = false;
  m_queue.clear();
}

}  // namespace engine
