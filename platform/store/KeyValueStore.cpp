#include "platform/store/KeyValueStore.h"

#include "platform/core/Log.h"

#include <sqlite3.h>

#include <bit>
#include <cerrno>
#include <ctime>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace engine {
namespace {

constexpr int kApplicationId = 0x54445253;  // marks the file as ours
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs =
    200;  // only another process can hold the lock; never stall a frame long

// Floats are kept as their bit pattern in an integer column: a REAL column would turn NaN into NULL
// and SQLite may store an integral REAL as an integer, losing the sign of -0.0.
constexpr std::string_view kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL CHECK (kind IN (0, 1)), "
    "value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT "
    "ROWID";

enum class Outcome { Ok, Damaged, Failed };

bool isDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

std::string errorText(sqlite3* db, int rc) {
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return text + " (SQLite code " + std::to_string(rc) + ")";
}

// Runs a statement and hands each row to `row`; returns the final SQLite code.
template <typename Row>
int query(sqlite3* db, std::string_view sql, Row&& row) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnText(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
std::string quoted(const std::filesystem::path& path) {
  std::string text(1, '"');
  text += path.string();
  text += '"';
  return text;
}

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
  return std::filesystem::path(path.string() + std::string(suffix));
}

enum class OpenMode {
  ReadWrite,
  ReadOnly,   // uses the log and index beside the file when they can be read
  Immutable,  // the main file alone, for when its log cannot even be opened
};

// "file:" URI of a path for SQLite, with the characters a URI gives meaning escaped.
std::string uriOf(const std::filesystem::path& path, std::string_view query) {
  std::string uri = "file:";
  for (unsigned char c : path.string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20) {
      constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  uri += '?';
  uri += query;
  return uri;
}

// What lies at the store's path, looked at before SQLite opens anything there.
struct Placement {
  enum Kind { Usable, WriteNothing, OpenNothing } kind = Usable;
  std::filesystem::path file;  // the file to open: the path, or the one a link in the folder names
  std::string why;
};

// A link would have every write (and the log and index SQLite makes beside the file) land in
// another place, a second name of the file would let two folders share it, and a fifo or a device
// would block the first read or hand endless bytes. A link to a file in the same folder is
// followed; anything else is refused.
Placement placementOf(const std::filesystem::path& path) {
  Placement p;
  p.file = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return p;  // not there yet: a fresh store
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    std::filesystem::path folder = std::filesystem::canonical(
        path.has_parent_path() ? path.parent_path() : std::filesystem::path("."), ec);
    if (ec || target.parent_path() != folder || lstat(target.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
      return {Placement::OpenNothing, path,
              "is a symbolic link" + (ec ? std::string() : " to " + quoted(target)) +
                  " outside its folder; it is neither read nor written"};
    }
    p.file = target;
  } else if (S_ISDIR(st.st_mode)) {
    return p;  // SQLite's own error says it
  } else if (!S_ISREG(st.st_mode)) {
    return {Placement::OpenNothing, path, "is not a regular file; it is neither read nor written"};
  }
  if (st.st_nlink > 1) {
    return {Placement::WriteNothing, p.file,
            "the file has " + std::to_string(st.st_nlink) +
                " names (hard links), so another folder may be writing it"};
  }
  for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path companion = withSuffix(p.file, suffix);
    if (lstat(companion.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return {Placement::WriteNothing, p.file,
              quoted(companion) + " is a symbolic link, so writes would land elsewhere"};
    }
  }
  return p;
}

// A log that SQLite cannot read in place (its index is missing and cannot be made in a read-only
// folder) still holds the latest commits: the file and its log are read from a private copy.
// False when there is no log or the copy cannot be made or read.
template <typename Read>
bool readPairFromCopy(const std::filesystem::path& file, Read&& read) {
  constexpr std::uintmax_t kMostCopied = 64u << 20;
  std::error_code ec;
  const std::filesystem::path log = withSuffix(file, "-wal");
  if (!std::filesystem::is_regular_file(log, ec) || std::filesystem::file_size(log, ec) == 0 ||
      std::filesystem::file_size(file, ec) + std::filesystem::file_size(log, ec) > kMostCopied) {
    return false;
  }
  std::string pattern =
      (std::filesystem::temp_directory_path(ec) / "tiderun-store-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const std::filesystem::path folder = pattern;
  const std::filesystem::path copy = folder / "progress.db";
  bool ok = std::filesystem::copy_file(file, copy, ec) &&
            std::filesystem::copy_file(log, withSuffix(copy, "-wal"), ec) && read(copy);
  std::filesystem::remove_all(folder, ec);
  return ok;
}
}  // namespace

struct KeyValueStore::Failure {
  bool diskFull = false;
  std::string why;
};

struct KeyValueStore::Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* clear = nullptr;

  ~Connection() {
    sqlite3_finalize(upsert);
    sqlite3_finalize(clear);
    sqlite3_close_v2(db);
  }

  // True when the file we write to is no longer the one at the path (deleted or replaced):
  // SQLite would go on writing into the orphaned file and every value would be lost at exit.
  bool fileGone() {
    int moved = 0;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
  }

  // Steps a prepared write; false with `failure` set when it did not commit.
  bool run(sqlite3_stmt* stmt, Failure& failure) {
    if (fileGone()) {
      failure = {false, "the file was removed or replaced while open"};
      return false;
    }
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE) return true;
    failure = {(rc & 0xff) == SQLITE_FULL, errorText(db, rc)};
    return false;
  }

  bool put(std::string_view key, int kind, std::int32_t bits, Failure& failure) {
    // A null pointer would bind SQL NULL, so an empty key still gets a real (empty) text.
    sqlite3_bind_text64(upsert, 1, key.empty() ? "" : key.data(), key.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    sqlite3_bind_int(upsert, 2, kind);
    sqlite3_bind_int(upsert, 3, bits);
    bool ok = run(upsert, failure);
    sqlite3_clear_bindings(upsert);
    return ok;
  }
};

namespace {

struct Attempt {
  Outcome outcome = Outcome::Failed;
  std::string error;
  bool diskFull = false;
};

Attempt fail(sqlite3* db, int rc) {
  // A full disk may also show as a failed write or a failed growth of the shared-memory index.
  const int code = db != nullptr ? sqlite3_system_errno(db) : 0;
  return {isDamage(rc) ? Outcome::Damaged : Outcome::Failed, errorText(db, rc),
          (rc & 0xff) == SQLITE_FULL || code == ENOSPC || code == EDQUOT};
}

}  // namespace

KeyValueStore::KeyValueStore() = default;

KeyValueStore::KeyValueStore(std::filesystem::path file, Durability durability)
    : m_file(std::move(file)), m_durability(durability) {
  open();
}

KeyValueStore::~KeyValueStore() {
  if (m_unsaved.empty() && !m_clearPending) return;
  // What a full disk kept in memory gets one more try before the values are gone.
  Failure failure{false, "the file could not be opened for writing"};
  if (connected() && flushPending(failure)) return;
  Log::error("key-value store: " + quoted(m_file) + ": " + std::to_string(m_unsaved.size()) +
             " values could not be saved at exit: " + failure.why);
}

bool KeyValueStore::connected() {
  if (m_connection) return true;
  if (!m_reopen || !m_reopen()) return false;
  m_reopen = nullptr;
  return true;
}

std::unique_ptr<KeyValueStore> KeyValueStore::inMemory() {
  return std::unique_ptr<KeyValueStore>(new KeyValueStore());
}

void KeyValueStore::open() {
  const std::string where = "key-value store: " + quoted(m_file);
  const std::string memoryOnly = "; keeping values in memory only for this run";

  std::error_code ec;
  if (m_file.has_parent_path() && !std::filesystem::is_directory(m_file.parent_path(), ec)) {
    std::filesystem::create_directories(m_file.parent_path(), ec);
  }
  if (ec) {
    Log::error(where + ": could not create its folder (" + ec.message() + ")" + memoryOnly);
    m_readOnly = true;
    return;
  }

  const Placement placement = placementOf(m_file);
  if (placement.kind == Placement::OpenNothing) {
    Log::warning(where + " " + placement.why + memoryOnly);
    m_readOnly = true;
    return;
  }
  m_file = placement.file;

  // Opens the file into `connection` and `cache`, both left for the caller to discard on failure.
  auto attempt = [this](OpenMode mode, std::unique_ptr<Connection>& connection,
                        decltype(m_cache)& cache,
                        const std::filesystem::path* copy = nullptr) -> Attempt {
    const std::filesystem::path& file = copy != nullptr ? *copy : m_file;
    connection = std::make_unique<Connection>();
    sqlite3*& db = connection->db;
    const bool writing = mode == OpenMode::ReadWrite;
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
                (writing ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
    std::string name = file.string();
    if (mode == OpenMode::Immutable) {
      flags |= SQLITE_OPEN_URI;
      name = uriOf(file, "immutable=1");
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) return fail(db, rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Closing folds the log into the file; until the pair is known to be ours, a file set aside
    // must keep its own bytes, not those of a foreign log lying beside it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // SQLite quietly opens a file it may not write read-only; every write would then fail.
    if (writing && sqlite3_db_readonly(db, "main") == 1) {
      return {Outcome::Failed, "the file is read-only"};
    }

    std::string check;
    rc = query(db, "PRAGMA quick_check(1)", [&](sqlite3_stmt* s) { check = columnText(s, 0); });
    if (rc != SQLITE_OK) return fail(db, rc);
    if (check != "ok") return {Outcome::Damaged, "integrity check: " + check};

    int applicationId = 0;
    int version = 0;
    int objects = 0;
    bool ourTable = false;
    rc = query(db, "PRAGMA application_id",
               [&](sqlite3_stmt* s) { applicationId = sqlite3_column_int(s, 0); });
    if (rc == SQLITE_OK) {
      rc = query(db, "PRAGMA user_version",
                 [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
    }
    if (rc == SQLITE_OK) {
      rc = query(db, "SELECT type, name, sql FROM sqlite_schema", [&](sqlite3_stmt* s) {
        ++objects;
        ourTable = ourTable || (columnText(s, 0) == "table" && columnText(s, 1) == "kv" &&
                                columnText(s, 2) == kCreateTable);
      });
    }
    if (rc != SQLITE_OK) return fail(db, rc);

    const bool empty = objects == 0 && applicationId == 0 && version == 0;
    if (!empty && (applicationId != kApplicationId || version != kSchemaVersion || objects != 1 ||
                   !ourTable)) {
      return {Outcome::Damaged, "not a key-value store of this game (application id " +
                                    std::to_string(applicationId) + ", version " +
                                    std::to_string(version) + ", " + std::to_string(objects) +
                                    " schema objects)"};
    }
    auto readValues = [&] {
      return query(db, "SELECT key, kind, value FROM kv", [&](sqlite3_stmt* s) {
        cache.emplace(columnText(s, 0),
                      Value{sqlite3_column_int64(s, 1) == 1 ? Kind::Float : Kind::Int,
                            static_cast<std::int32_t>(sqlite3_column_int64(s, 2))});
      });
    };
    if (!writing) {
      rc = empty ? SQLITE_OK : readValues();
      return rc == SQLITE_OK ? Attempt{Outcome::Ok, {}} : fail(db, rc);
    }

    // Only now that the file is known to be ours (or empty) may it be changed: switching the
    // journal mode rewrites the header, and a file set aside must keep its bytes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    std::string journal;
    rc = query(db, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt* s) { journal = columnText(s, 0); });
    if (rc != SQLITE_OK) return fail(db, rc);
    if (journal != "wal") {
      Log::warning("key-value store: " + quoted(m_file) + ": write-ahead log unavailable, using " +
                   journal + " journal");
    }
    // In WAL mode a commit has written its frames to the log file before it returns, so the OS
    // holds it when the process is killed. FULL also syncs the log at every commit, so the
    // commit is on the disk when a write returns and a power cut cannot undo it; NORMAL syncs
    // only at checkpoints and may lose the last commits (never damage the file).
    rc = sqlite3_exec(db,
                      m_durability == Durability::PowerLoss ? "PRAGMA synchronous=FULL"
                                                            : "PRAGMA synchronous=NORMAL",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(db, rc);
    // On a small disk the log must not crowd out the values: it is folded back every 32 pages
    // (SQLite's default lets it reach 4 MB) and cut back to 128 KiB once folded.
    rc = sqlite3_exec(db, "PRAGMA wal_autocheckpoint=32; PRAGMA journal_size_limit=131072", nullptr,
                      nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(db, rc);

    if (empty) {
      std::string create = "BEGIN IMMEDIATE; " + std::string(kCreateTable) +
                           "; PRAGMA application_id=" + std::to_string(kApplicationId) +
                           "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT";
      rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        Attempt failed = fail(db, rc);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
      }
    }

    rc = readValues();
    if (rc != SQLITE_OK) return fail(db, rc);

    constexpr std::string_view upsert =
        "INSERT OR REPLACE INTO kv(key, kind, value) VALUES (?1, ?2, ?3)";
    constexpr std::string_view clear = "DELETE FROM kv";
    rc = sqlite3_prepare_v3(db, upsert.data(), static_cast<int>(upsert.size()),
                            SQLITE_PREPARE_PERSISTENT, &connection->upsert, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_prepare_v3(db, clear.data(), static_cast<int>(clear.size()),
                              SQLITE_PREPARE_PERSISTENT, &connection->clear, nullptr);
    }
    if (rc != SQLITE_OK) return fail(db, rc);
    return {Outcome::Ok, {}};
  };

  std::unique_ptr<Connection> connection;
  decltype(m_cache) cache;
  Attempt result = placement.kind == Placement::WriteNothing
                       ? Attempt{Outcome::Failed, placement.why}
                       : attempt(OpenMode::ReadWrite, connection, cache);
  std::filesystem::path aside;
  bool logSetAside = false;
  if (result.outcome == Outcome::Damaged) {
    connection.reset();
    cache.clear();
    aside = withSuffix(m_file,
                       ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr))));
    auto taken = [&](const std::filesystem::path& name) {
      return std::filesystem::exists(name, ec) ||
             std::filesystem::exists(withSuffix(name, "-wal"), ec);
    };
    for (int n = 2; taken(aside); ++n) {
      aside = withSuffix(m_file, ".damaged-" +
                                     std::to_string(static_cast<long long>(std::time(nullptr))) +
                                     "-" + std::to_string(n));
    }
    // The log may be what is foreign (a copied folder, a restored backup): the file alone is
    // tried before the player's progress is given up.
    const std::filesystem::path log = withSuffix(m_file, "-wal");
    if (std::filesystem::is_regular_file(log, ec)) {
      std::filesystem::rename(log, withSuffix(aside, "-wal"), ec);
      logSetAside = !ec;
      if (logSetAside) {
        std::filesystem::remove(withSuffix(m_file, "-shm"), ec);
        Attempt alone = attempt(OpenMode::ReadWrite, connection, cache);
        if (alone.outcome == Outcome::Ok) {
          Log::warning(where + ": its log " + quoted(log) + " does not belong to it (" +
                       result.error + "); moved the log to " + quoted(withSuffix(aside, "-wal")) +
                       " and kept the store");
          m_connection = std::move(connection);
          m_cache = std::move(cache);
          return;
        }
        connection.reset();
        cache.clear();
        if (alone.outcome == Outcome::Failed) result = alone;
      }
    }
  }
  if (result.outcome == Outcome::Damaged) {
    std::filesystem::rename(m_file, aside, ec);
    if (ec) {
      Log::warning(where + " is not a readable store (" + result.error +
                   ") and could not be moved aside (" + ec.message() + ")" + memoryOnly);
      m_readOnly = true;
      return;
    }
    // The log and index belong to the damaged file; left behind they would be replayed into the
    // fresh one. Moved with it under SQLite's own naming so the pair can still be opened together.
    for (std::string_view suffix : {std::string_view("-wal"), std::string_view("-shm")}) {
      std::filesystem::path companion = withSuffix(m_file, suffix);
      if (!std::filesystem::exists(companion, ec)) continue;
      // Once the log went aside, what lies here now was made by the attempt on the file alone.
      if (!logSetAside) std::filesystem::rename(companion, withSuffix(aside, suffix), ec);
      if (ec || logSetAside) std::filesystem::remove(companion, ec);
    }
    Log::warning(where + " is not a readable store (" + result.error + "); moved it to " +
                 quoted(aside) + " and started an empty store");
    result = attempt(OpenMode::ReadWrite, connection, cache);
  }
  if (result.outcome == Outcome::Failed && result.diskFull) {
    // A disk full at start-up may have room again later: the saved progress is shown, and every
    // write until the game exits tries again to open the file for writing.
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::Immutable}) {
      std::unique_ptr<Connection> reader;
      decltype(m_cache) values;
      if (!std::filesystem::is_regular_file(m_file, ec) ||
          attempt(mode, reader, values).outcome != Outcome::Ok) {
        continue;
      }
      m_cache = std::move(values);
      break;
    }
    Log::warning(where + ": could not open it for writing (" + result.error +
                 "); values are kept in memory and saved once the disk has room");
    m_diskFullReported = true;
    m_reopen = [this, attempt] {
      std::unique_ptr<Connection> writer;
      decltype(m_cache) ignored;  // the cache is newer than the file
      if (attempt(OpenMode::ReadWrite, writer, ignored).outcome != Outcome::Ok) return false;
      m_connection = std::move(writer);
      return true;
    };
    return;
  }
  if (result.outcome == Outcome::Failed && std::filesystem::is_regular_file(m_file, ec)) {
    // Saved progress the game cannot write is still the player's: show it rather than start over.
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::Immutable}) {
      // Only the file itself is read when what lies beside it must not be touched.
      if (placement.kind == Placement::WriteNothing && mode != OpenMode::Immutable) continue;
      std::unique_ptr<Connection> reader;
      decltype(m_cache) values;
      if (mode == OpenMode::Immutable && placement.kind == Placement::Usable &&
          readPairFromCopy(m_file, [&](const std::filesystem::path& copy) {
            const bool read =
                attempt(OpenMode::ReadOnly, reader, values, &copy).outcome == Outcome::Ok;
            reader.reset();
            return read;
          })) {
      } else if (attempt(mode, reader, values).outcome != Outcome::Ok) {
        continue;
      }
      Log::warning(where + " cannot be written (" + result.error +
                   "); showing the saved progress, but progress will not be saved in this run");
      m_cache = std::move(values);
      m_readOnly = true;
      return;
    }
  }
  if (result.outcome != Outcome::Ok) {
    Log::error(where + ": could not open (" + result.error + ")" + memoryOnly);
    m_readOnly = true;
    return;
  }
  m_connection = std::move(connection);
  m_cache = std::move(cache);
}

const KeyValueStore::Value* KeyValueStore::find(std::string_view key) const {
  auto it = m_cache.find(key);
  return it == m_cache.end() ? nullptr : &it->second;
}

int KeyValueStore::getInt(std::string_view key) const {
  const Value* value = find(key);
  return value != nullptr && value->kind == Kind::Int ? value->bits : 0;
}

float KeyValueStore::getFloat(std::string_view key) const {
  const Value* value = find(key);
  return value != nullptr && value->kind == Kind::Float ? std::bit_cast<float>(value->bits) : 0.0f;
}

bool KeyValueStore::hasKey(std::string_view key) const { return find(key) != nullptr; }

void KeyValueStore::setInt(std::string_view key, int value) { write(key, {Kind::Int, value}); }

void KeyValueStore::setFloat(std::string_view key, float value) {
  write(key, {Kind::Float, std::bit_cast<std::int32_t>(value)});
}

bool KeyValueStore::flushPending(Failure& failure) {
  Connection& c = *m_connection;
  if (m_clearPending) {
    if (!c.run(c.clear, failure)) return false;
    m_clearPending = false;
  }
  while (!m_unsaved.empty()) {
    auto it = m_unsaved.begin();
    if (const Value* value = find(*it)) {
      if (!c.put(*it, static_cast<int>(value->kind), value->bits, failure)) return false;
    }
    m_unsaved.erase(it);
  }
  return true;
}

void KeyValueStore::report(const std::string& what, const Failure& failure) {
  if (failure.diskFull) {
    // A full disk fails every write until room is made; one line says it all.
    if (m_diskFullReported) return;
    m_diskFullReported = true;
    Log::error("key-value store: " + quoted(m_file) + ": could not " + what + ": " + failure.why +
               "; values are kept in memory and saved once the disk has room");
    return;
  }
  Log::error("key-value store: " + quoted(m_file) + ": could not " + what + ": " + failure.why);
}

void KeyValueStore::write(std::string_view key, Value value) {
  ++m_revision;
  if (auto it = m_cache.find(key); it != m_cache.end()) {
    it->second = value;
  } else {
    m_cache.emplace(std::string(key), value);
  }
  if (!connected()) {
    if (m_reopen) m_unsaved.emplace(key);
    return;
  }

  Failure failure;
  if (flushPending(failure) &&
      m_connection->put(key, static_cast<int>(value.kind), value.bits, failure)) {
    m_diskFullReported = false;
    return;
  }
  m_unsaved.emplace(key);
  report("write \"" + std::string(key) + "\"", failure);
}

void KeyValueStore::deleteAll() {
  ++m_revision;
  m_cache.clear();
  m_unsaved.clear();
  if (!connected()) {
    m_clearPending = m_reopen != nullptr;
    return;
  }

  Connection& c = *m_connection;
  Failure failure;
  if (c.run(c.clear, failure)) {
    m_clearPending = false;
    m_diskFullReported = false;
    return;
  }
  m_clearPending = true;
  report("delete all keys", failure);
}

const std::filesystem::path& KeyValueStore::file() const { return m_file; }

}  // namespace engine
