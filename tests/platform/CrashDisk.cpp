/*
 * Implements an SQLite file system in memory that keeps two states of each file: the bytes and
 * name as running code sees them, and those that would survive a power cut. SQLite calls the
 * static functions of Access through the tables filled in methods() and the constructor; they
 * reach the disk through the VFS or the file handle. Writes change the live state and a sync
 * copies it to the durable one. A crash puts the durable state back and raises the generation,
 * which makes handles opened earlier fail. Dynamic loading, randomness, sleep and time go to the
 * previous default VFS.
 */
#include "tests/platform/CrashDisk.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace engine::test {

// Lives in memory that SQLite allocates: open() constructs it there and close() destroys it
// without freeing.
struct CrashDisk::Handle {
  sqlite3_file base;  // first, so SQLite's pointer is ours
  CrashDisk* disk;
  std::string path;
  int generation;
  bool deleteOnClose;
  bool syncFolder;  // a log or journal opened to be created: its first sync syncs the folder
};

namespace {

// "/a/b.db" gives "/a". A name without a slash gives an empty string, as does a file directly
// under the root, so those count as one folder.
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// SQLite's callbacks, with access to the disk.
struct Access {
  static CrashDisk& diskOf(sqlite3_vfs* vfs) { return *static_cast<CrashDisk*>(vfs->pAppData); }
  static CrashDisk::Handle& handle(sqlite3_file* f) {
    return *reinterpret_cast<CrashDisk::Handle*>(f);
  }
  // A file opened before the last crash: its process is gone as far as the disk is concerned.
  static bool dead(const CrashDisk::Handle& h) { return h.generation != h.disk->m_generation; }

  static int close(sqlite3_file* f) {
    CrashDisk::Handle& h = handle(f);
    // A handle from before a crash must not erase a file that now belongs to a later generation.
    if (h.deleteOnClose && !dead(h)) h.disk->m_files.erase(h.path);
    // Needed because the handle holds a std::string; the memory itself stays SQLite's.
    h.~Handle();
    return SQLITE_OK;
  }

  static int read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    CrashDisk::Handle& h = handle(f);
    if (dead(h)) return SQLITE_IOERR_READ;
    const std::string& data = h.disk->m_files[h.path].data;
    size_t at = static_cast<size_t>(offset);
    size_t got = at < data.size() ? std::min(data.size() - at, static_cast<size_t>(amount)) : 0;
    if (got > 0) std::memcpy(out, data.data() + at, got);
    // SQLite requires the missing tail of a short read to be zeroed. For a 100-byte file, a read
    // of 64 bytes at offset 80 copies 20, zeroes 44 and reports the short read.
    if (got < static_cast<size_t>(amount)) {
      std::memset(static_cast<char*>(out) + got, 0, static_cast<size_t>(amount) - got);
      return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
  }

  static int write(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    CrashDisk::Handle& h = handle(f);
    if (dead(h)) return SQLITE_IOERR_WRITE;
    CrashDisk& disk = *h.disk;
    // Counted before the crash check, so a crash set for write 1 hits the very next write. Writes
    // on dead handles return above and are not counted.
    ++disk.m_writes;
    if (disk.m_crashAt > 0 && disk.m_writes >= disk.m_crashAt) {
      disk.crash();
      return SQLITE_IOERR_WRITE;
    }
    std::string& data = disk.m_files[h.path].data;
    size_t end = static_cast<size_t>(offset) + static_cast<size_t>(amount);
    // Overwriting existing bytes still works on a full disk; a write that would grow the file is
    // refused whole. A write past the end leaves zeros in the gap: 4096 bytes at offset 8192 of a
    // 4096-byte file make it 12288 long.
    if (end > data.size()) {
      if (disk.m_full) return SQLITE_FULL;
      data.resize(end, '\0');
    }
    std::memcpy(data.data() + offset, in, static_cast<size_t>(amount));
    return SQLITE_OK;
  }

  static int truncate(sqlite3_file* f, sqlite3_int64 size) {
    CrashDisk::Handle& h = handle(f);
    if (dead(h)) return SQLITE_IOERR_TRUNCATE;
    std::string& data = h.disk->m_files[h.path].data;
    // Only shrinks; a larger size leaves the file as it is. The durable copy keeps its old length
    // until the next sync.
    if (static_cast<size_t>(size) < data.size()) data.resize(static_cast<size_t>(size));
    return SQLITE_OK;
  }

  static int sync(sqlite3_file* f, int) {
    CrashDisk::Handle& h = handle(f);
    if (dead(h)) return SQLITE_IOERR_FSYNC;
    CrashDisk& disk = *h.disk;
    CrashDisk::File& file = disk.m_files[h.path];
    file.durable = file.data;
    file.durableExists = true;
    // Runs once per handle. It settles names, not contents: a database created beside this log but
    // not yet synced survives a crash as an empty file, and a deleted file stays deleted.
    if (h.syncFolder) {
      h.syncFolder = false;
      const std::string folder = folderOf(h.path);
      for (auto& [path, other] : disk.m_files) {
        if (folderOf(path) != folder) continue;
        if (other.exists && !other.durableExists) {
          other.durableExists = true;
          other.durable.clear();  // the name is kept, not bytes nobody synced
        } else if (!other.exists) {
          other.durableExists = false;
        }
      }
    }
    return SQLITE_OK;
  }

  static int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    CrashDisk::Handle& h = handle(f);
    if (dead(h)) return SQLITE_IOERR_FSTAT;
    *size = static_cast<sqlite3_int64>(h.disk->m_files[h.path].data.size());
    return SQLITE_OK;
  }

  // One connection at a time: every lock is granted.
  static int lock(sqlite3_file*, int) { return SQLITE_OK; }
  // No other connection can hold the reserved lock, and this answer lets SQLite roll back a
  // journal left behind by a crash.
  static int checkReservedLock(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
  }
  static int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
  static int sectorSize(sqlite3_file*) { return 512; }
  // Promises nothing, such as atomic writes or safe appends, so SQLite takes no shortcuts in its
  // syncing that rely on them.
  static int deviceCharacteristics(sqlite3_file*) { return 0; }

  static int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    CrashDisk::Handle& h = handle(f);
    *out = nullptr;
    if (dead(h)) return SQLITE_IOERR_SHMMAP;
    auto& regions = h.disk->m_shm[h.path];
    if (static_cast<size_t>(region) >= regions.size()) {
      // Success with a null pointer is how SQLite is told that the region does not exist yet.
      if (!extend) return SQLITE_OK;
      while (regions.size() <= static_cast<size_t>(region)) {
        // Each region is its own allocation, so pointers already handed to SQLite stay valid when
        // the vector grows.
        regions.push_back(std::make_unique<char[]>(static_cast<size_t>(size)));
        std::memset(regions.back().get(), 0, static_cast<size_t>(size));
      }
    }
    *out = regions[static_cast<size_t>(region)].get();
    return SQLITE_OK;
  }
  static int shmLock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
  static void shmBarrier(sqlite3_file*) {}  // one thread: nothing to order
  static int shmUnmap(sqlite3_file* f, int deleteFlag) {
    CrashDisk::Handle& h = handle(f);
    if (deleteFlag && !dead(h)) {
      auto& regions = h.disk->m_shm[h.path];
      // The memory is kept, since a connection may still point into it. The list must then be
      // cleared, or the moved-from null entries would pass for mapped regions.
      for (auto& r : regions) h.disk->m_lostShm.push_back(std::move(r));
      regions.clear();
    }
    return SQLITE_OK;
  }

  static const sqlite3_io_methods* methods() {
    // Version 2 brings in the shared-memory calls that write-ahead logging needs; the two null
    // entries belong to version 3. One function serves as both lock and unlock.
    static const sqlite3_io_methods m = {
        2,
        close,
        read,
        write,
        truncate,
        sync,
        fileSize,
        lock,
        lock,
        checkReservedLock,
        fileControl,
        sectorSize,
        deviceCharacteristics,
        shmMap,
        shmLock,
        shmBarrier,
        shmUnmap,
        nullptr,
        nullptr,
    };
    return &m;
  }

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags,
                  int* outFlags) {
    CrashDisk& disk = diskOf(vfs);
    // SQLite calls close on a failed open if the method table is set, so it stays null until the
    // handle is built.
    f->pMethods = nullptr;
    std::string path =
        name ? std::string(name) : "/crashdisk-temp-" + std::to_string(++disk.m_tempFiles);
    CrashDisk::File& file = disk.m_files[path];
    if (!file.exists) {
      if (!(flags & SQLITE_OPEN_CREATE)) {
        // Drops the entry that the lookup above has just made, but keeps one whose deletion is not
        // yet durable, because a crash must bring that file back.
        if (!file.durableExists) disk.m_files.erase(path);
        return SQLITE_CANTOPEN;
      }
      file.exists = true;
      file.data.clear();
    } else if (flags & SQLITE_OPEN_EXCLUSIVE) {
      return SQLITE_CANTOPEN;
    }
    const bool log =
        flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL);
    new (f) CrashDisk::Handle{{methods()},
                              &disk,
                              path,
                              disk.m_generation,
                              (flags & SQLITE_OPEN_DELETEONCLOSE) != 0,
                              log && (flags & SQLITE_OPEN_CREATE) != 0};
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
  }

  static int remove(sqlite3_vfs* vfs, const char* name, int syncFolder) {
    CrashDisk& disk = diskOf(vfs);
    auto it = disk.m_files.find(name);
    if (it == disk.m_files.end() || !it->second.exists) return SQLITE_IOERR_DELETE_NOENT;
    // The entry stays in the map: without a folder sync the old durable bytes return after a
    // crash.
    it->second.exists = false;
    it->second.data.clear();
    if (syncFolder) {
      it->second.durableExists = false;
      it->second.durable.clear();
    }
    return SQLITE_OK;
  }

  static int access(sqlite3_vfs* vfs, const char* name, int, int* out) {
    *out = diskOf(vfs).exists(name) ? 1 : 0;
    return SQLITE_OK;
  }

  static int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    // Room for the closing zero is needed, so a 10-character name takes a size of 11. Names are
    // kept as given, and two spellings of a path are two files.
    if (static_cast<int>(std::strlen(name)) >= size) return SQLITE_CANTOPEN;
    std::strcpy(out, name);
    return SQLITE_OK;
  }

  // Forwarded calls must pass this VFS rather than ours, as its functions expect their own data
  // behind the pointer.
  static sqlite3_vfs* base(sqlite3_vfs* vfs) { return diskOf(vfs).m_base; }
  static void* dlOpen(sqlite3_vfs* vfs, const char* name) {
    return base(vfs)->xDlOpen(base(vfs), name);
  }
  static void dlError(sqlite3_vfs* vfs, int size, char* out) {
    base(vfs)->xDlError(base(vfs), size, out);
  }
  static void (*dlSym(sqlite3_vfs* vfs, void* lib, const char* symbol))(void) {
    return base(vfs)->xDlSym(base(vfs), lib, symbol);
  }
  static void dlClose(sqlite3_vfs* vfs, void* lib) { base(vfs)->xDlClose(base(vfs), lib); }
  static int randomness(sqlite3_vfs* vfs, int size, char* out) {
    return base(vfs)->xRandomness(base(vfs), size, out);
  }
  static int sleep(sqlite3_vfs* vfs, int micros) { return base(vfs)->xSleep(base(vfs), micros); }
  static int currentTime(sqlite3_vfs* vfs, double* out) {
    return base(vfs)->xCurrentTime(base(vfs), out);
  }
  static int lastError(sqlite3_vfs* vfs, int size, char* out) {
    return base(vfs)->xGetLastError(base(vfs), size, out);
  }
  static int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return base(vfs)->xCurrentTimeInt64(base(vfs), out);
  }
};

// The default VFS is looked up before this one is registered as the default; afterwards the lookup
// would find this disk itself.
CrashDisk::CrashDisk() : m_vfs(std::make_unique<sqlite3_vfs>()), m_base(sqlite3_vfs_find(nullptr)) {
  sqlite3_vfs& v = *m_vfs;
  v.iVersion = 2;
  v.szOsFile = static_cast<int>(sizeof(Handle));
  v.mxPathname = 1024;
  v.zName = "crashdisk";
  v.pAppData = this;
  v.xOpen = Access::open;
  v.xDelete = Access::remove;
  v.xAccess = Access::access;
  v.xFullPathname = Access::fullPathname;
  v.xDlOpen = Access::dlOpen;
  v.xDlError = Access::dlError;
  v.xDlSym = Access::dlSym;
  v.xDlClose = Access::dlClose;
  v.xRandomness = Access::randomness;
  v.xSleep = Access::sleep;
  v.xCurrentTime = Access::currentTime;
  v.xGetLastError = Access::lastError;
  v.xCurrentTimeInt64 = Access::currentTimeInt64;
  sqlite3_vfs_register(m_vfs.get(), 1);
}

// Connections must be closed before this, because their handles point at the disk.
CrashDisk::~CrashDisk() { sqlite3_vfs_unregister(m_vfs.get()); }

// Restarts the count, so with 3 two more writes land and the third brings the crash.
void CrashDisk::crashAtWrite(int n) {
  m_writes = 0;
  m_crashAt = n;
}

// Disarms the trigger, then restores each file from its durable copy, including files deleted
// without a folder sync. Names that never became durable vanish.
void CrashDisk::crash() {
  m_crashed = true;
  m_crashAt = 0;
  ++m_generation;
  for (auto it = m_files.begin(); it != m_files.end();) {
    File& f = it->second;
    if (!f.durableExists) {
      it = m_files.erase(it);
      continue;
    }
    f.exists = true;
    f.data = f.durable;
    ++it;
  }
  for (auto& [path, regions] : m_shm) {
    for (auto& r : regions) m_lostShm.push_back(std::move(r));
  }
  m_shm.clear();
}

void CrashDisk::powerOn() { m_crashed = false; }

bool CrashDisk::exists(const std::string& path) const {
  auto it = m_files.find(path);
  return it != m_files.end() && it->second.exists;
}

}  // namespace engine::test
