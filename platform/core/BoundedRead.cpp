/*
 * Reads a file into a string under a hard size cap and words the reason when it refuses. The file
 * is opened first and examined through its descriptor, so the type and size checks apply to the
 * very file that is read, even if the path is replaced meanwhile. Failures after the open close
 * the descriptor before returning.
 */
#include "platform/core/BoundedRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

// A larger unit is used only when it divides the size exactly, so nothing is rounded: 3145728
// gives "3 MiB", 1536 stays "1536 bytes".
std::string byteSize(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Result<std::string> readBoundedFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                    Links links) {
  using Failure = Result<std::string>;
  // Non-blocking, so a fifo fails the check below instead of waiting for a writer.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  int fd = ::open(file.c_str(), flags);
  if (fd < 0) {
    int code = errno;
    // When links are followed, ELOOP means too many of them in a row and gets the general message
    // below.
    if (code == ELOOP && links == Links::Refuse) return Failure::failure("is a symbolic link");
    return Failure::failure(std::string("cannot open the file (") + std::strerror(code) + ")");
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool folder = S_ISDIR(st.st_mode);
    close(fd);
    return Failure::failure(folder ? "is a folder" : "is not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return Failure::failure("is larger than the " + byteSize(maxBytes) + " it may hold");
  }
  // The size may change while we read: stop one byte past the cap whatever fstat said.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char piece[1 << 16];
  for (;;) {
    // At least 1 here, as a string over the cap has already returned. With a cap of 100000, the
    // read after the first 65536 bytes asks for at most 34465.
    std::uint64_t room = maxBytes + 1 - bytes.size();
    ssize_t got =
        ::read(fd, piece, static_cast<size_t>(std::min<std::uint64_t>(sizeof piece, room)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, because close may change errno.
      int code = errno;
      close(fd);
      return Failure::failure(std::string("cannot read the file (") + std::strerror(code) + ")");
    }
    if (got == 0) break;
    bytes.append(piece, static_cast<size_t>(got));
    if (bytes.size() > maxBytes) {
      close(fd);
      return Failure::failure("is larger than the " + byteSize(maxBytes) + " it may hold");
    }
  }
  close(fd);
  return bytes;
}

}  // namespace engine
