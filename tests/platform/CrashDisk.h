#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_vfs;

namespace engine::test {

// A disk in memory for SQLite that knows what a power cut would keep: only what was synced.
// While it lives it is SQLite's default file system (a VFS named "crashdisk"), so code under test
// opens files on it without knowing. Writes land in the disk's cache; a sync makes a file's bytes
// durable, and the first sync of a new log or journal also makes the folder's entries durable (as
// SQLite's own file layer syncs the folder then). A crash, at a chosen write, throws away
// everything not durable; the files open before it fail every call after it. A full disk answers
// SQLITE_FULL to every write that would grow a file. One thread, one process.
class CrashDisk {
 public:
  CrashDisk();
  ~CrashDisk();
  CrashDisk(const CrashDisk&) = delete;
  CrashDisk& operator=(const CrashDisk&) = delete;

  // The power goes at the `n`-th write from now (1 = the next one), which does not land; 0: never.
  void crashAtWrite(int n);
  bool crashed() const { return m_crashed; }
  // Writes asked for since construction (or since the last crashAtWrite).
  int writes() const { return m_writes; }
  // Power back on after a crash: files as the disk kept them, new files may be opened.
  void powerOn();
  void setFull(bool full) { m_full = full; }

  bool exists(const std::string& path) const;

  struct File;
  struct Handle;

 private:
  friend struct Access;
  void crash();

  std::unique_ptr<sqlite3_vfs> m_vfs;
  sqlite3_vfs* m_base = nullptr;
  std::map<std::string, File> m_files;
  // Shared-memory regions of files, by path; the ones of a crashed run stay allocated (an open
  // connection may still point into them) until the disk goes.
  std::map<std::string, std::vector<std::unique_ptr<char[]>>> m_shm;
  std::vector<std::unique_ptr<char[]>> m_lostShm;
  int m_generation = 0;  // handles of an earlier generation were open at a crash
  int m_writes = 0;
  int m_crashAt = 0;
  int m_tempFiles = 0;
  bool m_crashed = false;
  bool m_full = false;
};

struct CrashDisk::File {
  bool exists = false;
  std::string data;
  bool durableExists = false;
  std::string durable;
};

}  // namespace engine::test
