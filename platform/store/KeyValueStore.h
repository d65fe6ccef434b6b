#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

// The game's persistent ints and floats under case-sensitive text keys, kept in one SQLite file.
// Reads come from a cache filled at open; every write is committed to the file before it returns,
// so a value survives the process being killed right after. Game thread only; not thread-safe.
// Errors never reach the caller: they are logged and the cache keeps serving the values.
class KeyValueStore {
 public:
  // Opens or creates the store at `file` (parent folders created). A file that is not a readable
  // store (damaged, truncated, wrong schema, not SQLite) is moved aside to "<file>.damaged-<unix
  // seconds>" with a log line naming both paths and the SQLite error, and a fresh empty store is
  // started. Never throws for a bad file.
  explicit KeyValueStore(std::filesystem::path file);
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
  const std::filesystem::path& file() const;  // empty for an in-memory store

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

  KeyValueStore();
  void open();
  void write(std::string_view key, Value value);
  const Value* find(std::string_view key) const;

  std::filesystem::path m_file;
  std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> m_cache;
  std::unique_ptr<Connection> m_connection;  // null when nothing is persisted
};

}  // namespace engine
