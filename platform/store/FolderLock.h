#pragma once

#include <filesystem>
#include <string>

namespace engine {

// An advisory lock on a folder, held while the object lives, so two games never share one data
// folder: each caches the store and would overwrite the other's values. Works on a read-only
// folder too. Released by the system when the process ends, however it ends.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  enum class Result { Locked, Busy, Failed };
  // Takes the lock without waiting. Busy: another process holds it. Failed: `error` says why.
  Result lock(const std::filesystem::path& folder, std::string* error);
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace engine
