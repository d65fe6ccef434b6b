#include "platform/store/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace engine {

FolderLock::~FolderLock() {
  if (m_fd >= 0) close(m_fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

FolderLock::Result FolderLock::lock(const std::filesystem::path& folder, std::string* error) {
  if (m_fd >= 0) return Result::Locked;
  // The folder itself is locked, not a file in it: a read-only folder can be locked as well, and
  // no lock file is left behind by a crash.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return Result::Failed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    close(fd);
    if (code == EWOULDBLOCK) return Result::Busy;
    if (error) *error = std::strerror(code);
    return Result::Failed;
  }
  m_fd = fd;
  return Result::Locked;
}

}  // namespace engine
