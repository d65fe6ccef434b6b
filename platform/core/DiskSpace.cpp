/*
 * Measures free disk space with statvfs unless a probe is installed, in which case the probe's
 * answer is returned as it is.
 */
#include "platform/core/DiskSpace.h"

#include <limits>
#include <mutex>
#include <sys/statvfs.h>
#include <utility>

namespace engine {
namespace {

std::mutex g_mutex;
std::function<std::uint64_t(const std::filesystem::path&)> g_probe;

}  // namespace

std::uint64_t freeBytes(const std::filesystem::path& path) {
  {
    // Held while the probe runs, so a probe must not call freeBytes or setFreeBytesProbe: this
    // mutex cannot be locked twice by one thread.
    std::lock_guard lock(g_mutex);
    if (g_probe) return g_probe(path);
  }
  // A file that does not exist yet is measured by its folder.
  std::error_code ec;
  std::filesystem::path at = std::filesystem::is_directory(path, ec) || !path.has_parent_path()
                                 ? path
                                 : path.parent_path();
  struct statvfs st {};
  if (statvfs(at.c_str(), &st) != 0) return std::numeric_limits<std::uint64_t>::max();
  // Widened before multiplying: 1000 available blocks of 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

void setFreeBytesProbe(std::function<std::uint64_t(const std::filesystem::path&)> probe) {
  std::lock_guard lock(g_mutex);
  g_probe = std::move(probe);
}

}  // namespace engine
