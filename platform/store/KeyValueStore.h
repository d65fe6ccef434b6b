#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

// The game's persistent ints and floats under case-sensitive text keys, kept in one SQLite file.
// Reads come from a cache filled at open; every write is committed to the file before it returns,
// so a value survives the process being killed right after, and with Durability::PowerLoss a
// power cut too. Game thread only; not thread-safe. Errors never reach the caller: they are logged
// and the cache keeps serving the values; values that could not be written (a full disk, even at
// start-up) are written again with every later write, and once more when the store closes.
class KeyValueStore {
 public:
  enum class Durability : std::uint8_t {
    PowerLoss,     // write-ahead log synced at every commit (synchronous=FULL)
    ProcessCrash,  // synced only at checkpoints (synchronous=NORMAL): a power cut may undo the
                   // last commits, never damage the file
  };

  // Opens or creates the store at `file` (parent folders created). A file that is not a readable
  // store (damaged, truncated, wrong schema, not SQLite) is moved aside to "<file>.damaged-<unix
  // seconds>" with a log line naming both paths and the SQLite error, and a fresh empty store is
  // started. A store that can be read but not written (a read-only folder, a folder in the way of
  // its log) is read, logged once, and nothing is written to it. Never throws for a bad file.
  explicit KeyValueStore(std::filesystem::path file, Durability durability = Durability::PowerLoss);
  static std::unique_ptr<KeyValueStore>
  inMemory();  // for tests and headless runs without a data dir
  ~KeyValueStore();

  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  int getInt(std::string_view key) const;      // missing key or a float stored under it: 0
  float getFloat(std::string_view key) const;  // missing key or an int stored under it: 0.0f
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  bool hasKey(std::string_view key) const;
  void deleteAll();
  // Moves on with every write and every deleteAll, so a display can follow stored values without
  // reading them each frame: unchanged since it last looked means nothing was written.
  std::uint64_t revision() const { return m_revision; }
  const std::filesystem::path& file() const;  // empty for an in-memory store
  // True when a file was named but nothing will be written to it in this run (it could only be
  // read, or not opened at all); false for a working store and for inMemory().
  bool readOnly() const { return m_readOnly; }

 private:
  enum class Kind : std::uint8_t { Int = 0, Float = 1 };
  struct Value {
    Kind kind;
    std::int32_t bits;  // the int itself, or the float's bit pattern
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  struct Connection;  // the SQLite side, defined in the .cpp
  struct Failure;

  KeyValueStore();
  void open();
  void write(std::string_view key, Value value);
  const Value* find(std::string_view key) const;
  // Writes what earlier failures left in memory only; false with `failure` set when it cannot.
  bool flushPending(Failure& failure);
  void report(const std::string& what, const Failure& failure);
  // True when there is a connection to write through, opening it first when a disk full at
  // start-up left the store waiting for room.
  bool connected();

  std::filesystem::path m_file;
  Durability m_durability = Durability::PowerLoss;
  std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> m_cache;
  std::unique_ptr<Connection> m_connection;  // null when nothing is persisted
  std::function<bool()> m_reopen;            // set while a full disk kept the file from opening
  bool m_readOnly = false;
  std::set<std::string, std::less<>> m_unsaved;  // keys whose last write failed
  bool m_clearPending = false;                   // a deleteAll that failed
  bool m_diskFullReported = false;               // until the next write that succeeds
  std::uint64_t m_revision = 0;
};

}  // namespace engine
