/*
 * Exercises the key-value store against real files: what it returns, what a second opening finds,
 * and what it does when the file, its log or its folder is unusable. A typical test writes through
 * one store, lets it close at the end of a block, then reopens the path, because only a new store
 * shows what reached the disk and not just the cache. Raw SQLite calls and byte-level helpers
 * prepare or inspect files behind the store's back. Child processes stand in for a killed game and
 * for a user without write access. Captured log lines are counted, since the player's log should
 * name a problem without repeating it needlessly.
 */
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers that need content check the
// size first.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs statements on a connection of its own, closed before returning. A failed ASSERT leaves only
// this helper, not the test that called it.
void runSql(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvstore-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so afterwards the pattern holds
    // the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    // The "data" folder is deliberately not created here: a store has to make it, while tests that
    // place files by hand create it first.
    m_path = m_dir / "data" / "prefs.db";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  // Files in the store's folder named "<store>.damaged-<digits>" (no -wal/-shm companions).
  std::vector<fs::path> damagedCopies() const {
    std::vector<fs::path> found;
    const std::string prefix = m_path.filename().string() + ".damaged-";
    for (const auto& entry : fs::directory_iterator(m_path.parent_path())) {
      std::string name = entry.path().filename().string();
      // rfind with position 0 can match only at the start, which makes it a prefix test.
      if (name.rfind(prefix, 0) != 0) continue;
      std::string rest = name.substr(prefix.size());
      // "prefs.db.damaged-1700000000" counts, while "prefs.db.damaged-1700000000-wal" does not,
      // because of the characters after the digits.
      if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  fs::path m_dir;
  fs::path m_path;
};

TEST_F(KeyValueStoreTest, MissingKeyReadsZeroAndCreatesFolders) {
  KeyValueStore store(m_path);
  EXPECT_EQ(store.getInt("MyBalance"), 0);
  // Comparing bits rather than values tells +0.0 from -0.0, which compare equal as floats.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(store.getFloat("MyBalance")), 0u);
  EXPECT_FALSE(store.hasKey("MyBalance"));
  EXPECT_EQ(store.file(), m_path);
  // The file exists as soon as the store is open, before anything has been written to it.
  EXPECT_TRUE(fs::is_regular_file(m_path));
}

TEST_F(KeyValueStoreTest, ValuesRoundTripBitExactlyThroughCacheAndFile) {
  const std::vector<int> ints = {
      0, 1, -1, 1000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  // The floats are kept as bit patterns because a NaN never equals itself and the two zeros do, so
  // a comparison by value could not prove an exact round trip.
  const std::vector<std::uint32_t> floats = {
      std::bit_cast<std::uint32_t>(0.1f),
      0x80000000u,  // -0.0
      0x00000001u,  // smallest subnormal
      std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max()),
      0x7f800000u,  // +inf
      0xff800000u,  // -inf
      0x7fc01234u,  // quiet NaN with a payload
      0xffc00001u,  // negative quiet NaN
  };
  {
    KeyValueStore store(m_path);
    for (size_t i = 0; i < ints.size(); ++i) {
      store.setInt("int" + std::to_string(i), ints[i]);
      // This read may be answered from the cache; the loops after the reopening below check the
      // file.
      EXPECT_EQ(store.getInt("int" + std::to_string(i)), ints[i]);
    }
    for (size_t i = 0; i < floats.size(); ++i) {
      store.setFloat("float" + std::to_string(i), std::bit_cast<float>(floats[i]));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(store.getFloat("float" + std::to_string(i))),
                floats[i]);
    }
  }
  KeyValueStore reopened(m_path);
  for (size_t i = 0; i < ints.size(); ++i) {
    EXPECT_EQ(reopened.getInt("int" + std::to_string(i)), ints[i]) << i;
  }
  for (size_t i = 0; i < floats.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reopened.getFloat("float" + std::to_string(i))),
              floats[i])
        << std::hex << floats[i];
  }
}

TEST_F(KeyValueStoreTest, WritingTheOtherTypeReplacesTheValue) {
  {
    KeyValueStore store(m_path);
    store.setInt("Water", 5);
    // Reading a key as the type it does not hold gives zero, not a converted number: 5 does not
    // come back as 5.0.
    EXPECT_EQ(store.getFloat("Water"), 0.0f);
    store.setFloat("Water", 2.5f);
    EXPECT_EQ(store.getInt("Water"), 0);
    EXPECT_EQ(store.getFloat("Water"), 2.5f);
    // Going from int to float and back to int must leave one value, with no float remaining under
    // the same key.
    store.setInt("Level", 3);
    store.setFloat("Level", 0.75f);
    store.setInt("Level", 4);
  }
  KeyValueStore reopened(m_path);
  EXPECT_EQ(reopened.getInt("Water"), 0);
  EXPECT_EQ(reopened.getFloat("Water"), 2.5f);
  EXPECT_EQ(reopened.getInt("Level"), 4);
  EXPECT_EQ(reopened.getFloat("Level"), 0.0f);
}

TEST_F(KeyValueStoreTest, KeysAreExactCaseSensitiveTexts) {
  {
    KeyValueStore store(m_path);
    store.setInt("Music", 1);
    // These keys differ by case, by a trailing space or by being a prefix of another, and one is
    // empty; each must keep its own number, so nothing may trim, fold or shorten a key.
    store.setInt("music", 2);
    store.setInt("Music ", 3);
    store.setInt("Unlocked_Level1", 4);
    store.setInt("Unlocked_Level10", 5);
    store.setInt("", 6);
  }
  KeyValueStore store(m_path);
  EXPECT_EQ(store.getInt("Music"), 1);
  EXPECT_EQ(store.getInt("music"), 2);
  EXPECT_EQ(store.getInt("Music "), 3);
  EXPECT_EQ(store.getInt("Unlocked_Level1"), 4);
  EXPECT_EQ(store.getInt("Unlocked_Level10"), 5);
  EXPECT_EQ(store.getInt(""), 6);
  EXPECT_FALSE(store.hasKey("MUSIC"));
  EXPECT_FALSE(store.hasKey("Unlocked_Level"));
}

TEST_F(KeyValueStoreTest, EachWriteIsVisibleToTheNextReadAndTheLastOneSurvives) {
  {
    KeyValueStore store(m_path);
    for (int i = 0; i < 50; ++i) {
      store.setInt("MySelected_Item", i);
      ASSERT_EQ(store.getInt("MySelected_Item"), i);
      ASSERT_TRUE(store.hasKey("MySelected_Item"));
    }
  }
  KeyValueStore reopened(m_path);
  // Fifty writes to one key leave only the last, 49, since i starts at 0.
  EXPECT_EQ(reopened.getInt("MySelected_Item"), 49);
}

TEST_F(KeyValueStoreTest, DeleteAllEmptiesCacheAndFile) {
  {
    KeyValueStore store(m_path);
    store.setInt("MyBalance", 100);
    store.setFloat("Water", 1.5f);
    store.deleteAll();
    EXPECT_FALSE(store.hasKey("MyBalance"));
    EXPECT_FALSE(store.hasKey("Water"));
    EXPECT_EQ(store.getInt("MyBalance"), 0);
  }
  {
    // A reset that cleared only the cache would bring the old values back here. The write that
    // follows shows that the store is still usable after it.
    KeyValueStore reopened(m_path);
    EXPECT_FALSE(reopened.hasKey("MyBalance"));
    EXPECT_FALSE(reopened.hasKey("Water"));
    reopened.setInt("PolicyAccept", 1);
  }
  KeyValueStore again(m_path);
  EXPECT_EQ(again.getInt("PolicyAccept"), 1);
  EXPECT_FALSE(again.hasKey("MyBalance"));
}

struct DamageCase {
  const char* name;
  // Builds the bad file at the given path; the folder must already exist.
  void (*make)(const fs::path& path);
  const char* error;  // part of the reason the log line must give
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const DamageCase& damage, std::ostream* os) { *os << damage.name; }

void makeRandomBytes(const fs::path& path) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(8192, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  writeBytes(path, bytes);
}

void makeTruncatedStore(const fs::path& path) {
  {
    KeyValueStore store(path);
    for (int i = 0; i < 400; ++i) {
      store.setInt("a fairly long key so the table spans many pages " + std::to_string(i), i);
    }
  }  // closing checkpoints the log into the file and removes it
  // A log left here could still supply the pages that are about to be cut off, and the damage
  // would not be certain.
  ASSERT_FALSE(fs::exists(path.string() + "-wal"));
  std::string bytes = readBytes(path);
  ASSERT_GT(bytes.size(), 8192u);
  // The first half keeps the database header, so the file is still recognised as SQLite and the
  // damage shows only as missing pages, unlike the random bytes, which fail as no database at all.
  writeBytes(path, bytes.substr(0, bytes.size() / 2));
}

// A sound SQLite database that lacks the store's table: nothing is corrupt, it simply belongs to
// something else.
void makeForeignSchema(const fs::path& path) {
  runSql(path,
         "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);");
}

// Here the table name kv matches but the columns do not, so looking for the name alone would
// accept the file by mistake.
void makeOtherKvTable(const fs::path& path) {
  runSql(path, "CREATE TABLE kv(key TEXT PRIMARY KEY, value REAL); INSERT INTO kv VALUES('a', 1);");
}

class DamagedStoreTest : public KeyValueStoreTest,
                         public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, IsMovedAsideWithALogLineAndAFreshStoreStarts) {
  const DamageCase& damage = GetParam();
  fs::create_directories(m_path.parent_path());
  damage.make(m_path);
  // An ASSERT that fails inside the make function returns only from that function, so the test has
  // to stop itself.
  if (HasFatalFailure()) return;
  const std::string original = readBytes(m_path);
  // The copy's name carries the time in seconds; taking the clock before and after gives the range
  // it must fall in.
  const std::time_t before = std::time(nullptr);

  LogCapture log;
  {
    KeyValueStore store(m_path);
    // "a" comes from the two foreign tables and the long key from the truncated store: the fresh
    // store starts empty and takes over nothing from the damaged file.
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_FALSE(store.hasKey("a fairly long key so the table spans many pages 0"));
    store.setInt("MyBalance", 7);
  }
  const std::time_t after = std::time(nullptr);

  std::vector<fs::path> copies = damagedCopies();
  ASSERT_EQ(copies.size(), 1u);
  // Comparing inside EXPECT_TRUE keeps kilobytes of binary data out of the failure message, which
  // EXPECT_EQ would print.
  EXPECT_TRUE(readBytes(copies[0]) == original) << "the copy set aside differs from the file";
  const std::string suffix = copies[0].filename().string().substr(
      m_path.filename().string().size() + std::string(".damaged-").size());
  const long long seconds = std::stoll(suffix);
  EXPECT_GE(seconds, static_cast<long long>(before));
  EXPECT_LE(seconds, static_cast<long long>(after));

  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(m_path.string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(copies[0].string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(damage.error), std::string::npos) << lines[0];

  log.clear();
  // The second opening finds a good store: it keeps the new value, logs nothing and sets no
  // further copy aside.
  KeyValueStore reopened(m_path);
  EXPECT_EQ(reopened.getInt("MyBalance"), 7);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(damagedCopies().size(), 1u);
}

// The third value of a case must appear in the log line. SQLite's code 11 means a corrupt
// database, which is how the missing pages show up. The lambda at the end names the test instances
// after the cases.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStoreTest,
    ::testing::Values(DamageCase{"RandomBytes", makeRandomBytes, "file is not a database"},
                      DamageCase{"TruncatedStore", makeTruncatedStore, "SQLite code 11"},
                      DamageCase{"ForeignSchema", makeForeignSchema, "not a key-value store"},
                      DamageCase{"OtherKvTable", makeOtherKvTable, "not a key-value store"}),
    [](const auto& info) { return std::string(info.param.name); });

// The write-ahead log of a database that is not a store, taken while its commits are only there.
std::string logOfAnotherDatabase(const fs::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return {};
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE "
               "scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);",
               nullptr, nullptr, nullptr);
  // The log has to be read while the connection is open: closing the last connection folds the log
  // into the database and deletes it. Automatic checkpoints are off for the same reason.
  std::string log = readBytes(path.string() + "-wal");
  sqlite3_close(db);
  return log;
}

// A log left beside the store by another database (a copied folder, a restored backup) makes the
// pair read as a foreign database. The store's own bytes are the player's progress: they stay, and
// only the foreign log is set aside.
TEST_F(KeyValueStoreTest, AForeignLogBesideTheStoreIsSetAsideAndTheProgressKept) {
  {
    // This store closes before the foreign log is put down, so its own log is already folded in
    // and the balance of 150 is in the file itself.
    KeyValueStore store(m_path);
    store.setInt("MyBalance", 150);
    store.setInt("Unlocked_Level3", 1);
  }
  const std::string foreignLog = logOfAnotherDatabase(m_dir / "other.db");
  // A write-ahead log begins with a 32-byte header, so a larger file holds at least some of the
  // commits.
  ASSERT_GT(foreignLog.size(), 32u);
  writeBytes(m_path.string() + "-wal", foreignLog);

  LogCapture log;
  {
    KeyValueStore store(m_path);
    EXPECT_FALSE(store.readOnly());
    EXPECT_EQ(store.getInt("MyBalance"), 150);
    EXPECT_EQ(store.getInt("Unlocked_Level3"), 1);
    // The store must be fully writable after the foreign log is gone; the last opening in this
    // test looks for 175.
    store.setInt("MyBalance", 175);
  }
  ASSERT_EQ(log.lines().size(), 1u);
  const std::string line = log.lines()[0];
  EXPECT_NE(line.find(m_path.string() + "-wal"), std::string::npos) << line;
  EXPECT_NE(line.find("not a key-value store"), std::string::npos) << line;

  // The foreign log is kept, byte for byte, under the name the log line gives.
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(m_path.parent_path())) {
    std::string name = entry.path().filename().string();
    // Matches only the log's copy. A copy of the store itself has no -wal ending and is looked for
    // separately by damagedCopies.
    if (name.find(".damaged-") != std::string::npos && name.ends_with("-wal")) {
      logs.push_back(entry.path());
    }
  }
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(readBytes(logs[0]) == foreignLog);
  EXPECT_NE(line.find(logs[0].string()), std::string::npos) << line;
  EXPECT_TRUE(damagedCopies().empty()) << "the player's store was set aside";

  KeyValueStore reopened(m_path);
  EXPECT_EQ(reopened.getInt("MyBalance"), 175);
  EXPECT_EQ(reopened.getInt("Unlocked_Level3"), 1);
}

// A damaged pair of store and log is set aside as it lay: closing the connection must not fold
// the log into the file first.
TEST_F(KeyValueStoreTest, ADamagedStoreIsSetAsideWithItsLogUnfolded) {
  fs::create_directories(m_path.parent_path());
  // Unlike the test above, the file itself is foreign here, so removing the log cannot rescue it
  // and both have to go aside.
  runSql(m_path, "PRAGMA journal_mode=WAL; CREATE TABLE scores(name TEXT, points INTEGER);");
  const std::string foreignLog = logOfAnotherDatabase(m_dir / "other.db");
  ASSERT_GT(foreignLog.size(), 32u);
  writeBytes(m_path.string() + "-wal", foreignLog);
  // Taken after the log is in place and before the store opens, so any later folding of the log
  // would show as a difference.
  const std::string fileBytes = readBytes(m_path);

  LogCapture log;
  { KeyValueStore store(m_path); }
  std::vector<fs::path> copies = damagedCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(readBytes(copies[0]) == fileBytes) << "the log was folded into the file set aside";
  // The log keeps the name of its copy plus -wal, so SQLite would still find the two as a pair.
  EXPECT_TRUE(readBytes(copies[0].string() + "-wal") == foreignLog);
}

// Whatever lies at the store's path, nothing is written through it to another place: links out of
// the folder and fifos are not opened at all, a log that is a link or a second name of the file
// leaves the store read-only, and a link to a file in the same folder is followed.
TEST_F(KeyValueStoreTest, LinksFifosAndSecondNamesAreNeverWrittenThrough) {
  // A working store in a different folder, holding 999. If that number is ever shown, or its bytes
  // change, the code went through the link.
  const fs::path victim = m_dir / "elsewhere" / "victim.db";
  struct Case {
    const char* name;
    // Puts the obstacle at the store's path, or next to it. The lambdas capture nothing, so they
    // convert to plain function pointers.
    void (*place)(const fs::path& store, const fs::path& victim);
    int balance;      // what the store shows
    const char* why;  // in the log line
  };
  const Case cases[] = {
      {"a link to another folder's store",
       [](const fs::path& store, const fs::path& victim) { fs::create_symlink(victim, store); }, 0,
       "symbolic link"},
      {"a link to a device",
       [](const fs::path& store, const fs::path&) { fs::create_symlink("/dev/zero", store); }, 0,
       "symbolic link"},
      {"a fifo",
       [](const fs::path& store, const fs::path&) { ASSERT_EQ(mkfifo(store.c_str(), 0600), 0); }, 0,
       "not a regular file"},
      {"a log linked to another file",
       [](const fs::path& store, const fs::path& victim) {
         {
           // Closing this store folds in its log and removes it, which frees the -wal name for the
           // link below.
           KeyValueStore own(store);
           own.setInt("MyBalance", 40);
         }
         fs::create_symlink(victim, store.string() + "-wal");
       },
       40, "-wal\" is a symbolic link"},
      {"a second name of the file",
       [](const fs::path& store, const fs::path& victim) {
         // The name must be free before a hard link can take it. Afterwards victim and store are
         // two names for one file, so the byte check below covers the store's own content too.
         fs::remove(victim);
         {
           KeyValueStore own(store);
           own.setInt("MyBalance", 40);
         }
         fs::create_hard_link(store, victim);
       },
       40, "hard links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are rebuilt for each case, so no link or fifo from the previous one is left in
    // the way.
    fs::remove_all(m_path.parent_path());
    fs::remove_all(victim.parent_path());
    fs::create_directories(m_path.parent_path());
    fs::create_directories(victim.parent_path());
    {
      KeyValueStore other(victim);
      other.setInt("MyBalance", 999);
    }
    c.place(m_path, victim);
    if (HasFatalFailure()) return;
    // Read after the obstacle is placed, because in the hard-link case the victim has just become
    // a different file.
    const std::string victimBytes = readBytes(victim);

    LogCapture log;
    {
      KeyValueStore store(m_path);
      EXPECT_TRUE(store.readOnly());
      EXPECT_EQ(store.getInt("MyBalance"), c.balance);
      // The write is accepted and readable for the rest of the run but lives in memory only.
      store.setInt("MyBalance", 5);
      EXPECT_EQ(store.getInt("MyBalance"), 5);
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(c.why), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(m_path.string()), std::string::npos) << log.lines()[0];
    EXPECT_TRUE(readBytes(victim) == victimBytes) << "written through to the other file";
    // SQLite creates this index file when it opens a database in write-ahead mode, so its presence
    // would betray that the other file had been opened.
    EXPECT_FALSE(fs::exists(victim.string() + "-shm"));
    EXPECT_TRUE(damagedCopies().empty());
  }

  // A link to a file of the same folder is the store itself under another name.
  fs::remove_all(m_path.parent_path());
  fs::create_directories(m_path.parent_path());
  const fs::path real = m_path.parent_path() / "real.db";
  {
    KeyValueStore own(real);
    own.setInt("MyBalance", 40);
  }
  // A relative target is resolved from the folder of the link, so this points to the file beside
  // it.
  fs::create_symlink("real.db", m_path);
  LogCapture log;
  {
    KeyValueStore store(m_path);
    EXPECT_FALSE(store.readOnly());
    EXPECT_EQ(store.getInt("MyBalance"), 40);
    store.setInt("MyBalance", 41);
  }
  EXPECT_TRUE(log.lines().empty());
  // The link must survive the write, not be replaced by a regular file; the value is then read
  // under the real name.
  EXPECT_TRUE(fs::is_symlink(m_path));
  KeyValueStore reopened(real);
  EXPECT_EQ(reopened.getInt("MyBalance"), 41);
}

TEST_F(KeyValueStoreTest, AnUnopenablePathIsLeftAloneAndValuesLiveInMemory) {
  // A folder at this path is not a damaged store, so it must be neither moved aside nor removed.
  fs::create_directories(m_path);  // a folder where the file should be
  LogCapture log;
  KeyValueStore store(m_path);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("could not open"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find(m_path.string()), std::string::npos);
  EXPECT_TRUE(fs::is_directory(m_path));
  EXPECT_TRUE(damagedCopies().empty());
  store.setInt("MyBalance", 3);
  EXPECT_EQ(store.getInt("MyBalance"), 3);
}

// What a store reads when it cannot be written, seen from a child process, which runs as an
// ordinary user when asked and the tests run as root (root writes anywhere).
struct ReadOnlyView {
  bool readOnly = false;
  int balance = 0;
  float water = 0;
  int balanceAfterWrite = 0;
  // Log lines captured in the child, or -1 when the child failed or its answer was incomplete.
  int lines = 0;
  // The struct crosses a pipe as raw bytes, so the text has to sit inside it; a std::string would
  // carry a pointer that means nothing to the parent. At most 511 characters are copied, which
  // leaves the closing zero in place.
  char firstLine[512] = {};
};

// Opens the store in a forked child, records what it shows before and after two writes, and sends
// the result back through a pipe. Permission changes stay in the child, so the test process keeps
// its rights and can undo the obstacle.
ReadOnlyView openInChild(const fs::path& path, bool dropRoot) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The group has to change first, since after setuid the process no longer has the right to do
    // it. When the tests do not run as root, nothing is dropped.
    if (dropRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    ReadOnlyView view;
    {
      LogCapture log;
      KeyValueStore store(path);
      view.readOnly = store.readOnly();
      view.balance = store.getInt("MyBalance");
      view.water = store.getFloat("Water");
      store.setInt("MyBalance", 5);
      store.setInt("Unlocked_Level2", 1);
      view.balanceAfterWrite = store.getInt("MyBalance");
      std::vector<std::string> lines = log.lines();
      view.lines = static_cast<int>(lines.size());
      if (!lines.empty()) lines[0].copy(view.firstLine, sizeof view.firstLine - 1);
    }
    // _exit ends the child without running the test program's own exit handlers or the rest of its
    // tests. The store has already closed at the end of the block above.
    _exit(write(fds[1], &view, sizeof view) == sizeof view ? 0 : 2);
  }
  // With the parent's write end closed, a child that dies early ends the read below instead of
  // leaving it waiting.
  close(fds[1]);
  ReadOnlyView view;
  ssize_t got = ::read(fds[0], &view, sizeof view);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The tests expect exactly one log line, so -1 makes them fail when the child did not finish
  // properly.
  if (got != sizeof view || !WIFEXITED(status) || WEXITSTATUS(status) != 0) view.lines = -1;
  return view;
}

TEST_F(KeyValueStoreTest, AStoreThatCannotBeWrittenShowsTheSavedProgressAndSaysSoOnce) {
  struct Case {
    const char* name;
    bool dropRoot;
    void (*block)(const fs::path& store);
    void (*unblock)(const fs::path& store);
    const char* why;  // the reason the log line gives
  };
  const Case cases[] = {
      {"a folder named like its log", false,
       [](const fs::path& store) { fs::create_directory(store.string() + "-wal"); },
       [](const fs::path& store) { fs::remove(store.string() + "-wal"); }, "unable to open"},
      {"a read-only folder", true,
       [](const fs::path& store) {
         // The file itself stays writable: only the folder, where the log must go, is not.
         fs::permissions(store, fs::perms::all, fs::perm_options::add);
         // The log and its index are created beside the store, so a folder without write
         // permission blocks them even though the file accepts writes.
         fs::permissions(store.parent_path(),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       [](const fs::path& store) {
         // The file itself stays writable: only the folder, where the log must go, is not.
         fs::permissions(store, fs::perms::all, fs::perm_options::add);
         fs::permissions(store.parent_path(), fs::perms::owner_write, fs::perm_options::add);
       },
       "readonly database"},
  };
  // mkdtemp makes a folder that only its owner can enter; the child that gave up root needs to
  // pass through it to reach the store.
  fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      KeyValueStore store(m_path);
      store.setInt("MyBalance", 120);
      store.setFloat("Water", 0.5f);
    }
    // Taken after the store has closed, when both values are in the file and no log remains.
    const std::string saved = readBytes(m_path);
    c.block(m_path);
    ReadOnlyView view = openInChild(m_path, c.dropRoot);
    // Undone before the checks, because an ASSERT that leaves the test here would otherwise leave
    // the obstacle behind for the clean-up.
    c.unblock(m_path);
    ASSERT_EQ(view.lines, 1) << view.firstLine;
    EXPECT_TRUE(view.readOnly);
    EXPECT_EQ(view.balance, 120);
    EXPECT_EQ(view.water, 0.5f);
    EXPECT_EQ(view.balanceAfterWrite, 5) << "play goes on with the value in memory";
    const std::string line = view.firstLine;
    EXPECT_NE(line.find(m_path.string()), std::string::npos) << line;
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
    EXPECT_NE(line.find("progress will not be saved"), std::string::npos) << line;

    EXPECT_TRUE(readBytes(m_path) == saved) << "the read-only store was changed";
    EXPECT_TRUE(damagedCopies().empty());
    KeyValueStore again(m_path);
    EXPECT_FALSE(again.readOnly());
    EXPECT_EQ(again.getInt("MyBalance"), 120);
    // The child set this key while the store was read-only, so it existed in that process's memory
    // only.
    EXPECT_FALSE(again.hasKey("Unlocked_Level2"));
  }
}

// Commits still in the log when the game was killed are the latest progress, also when the folder
// became read-only and the log's index is gone: they are shown, not the older file alone.
TEST_F(KeyValueStoreTest, AReadOnlyFolderShowsWhatItsLogHoldsWithoutItsIndex) {
  {
    KeyValueStore store(m_path);
    store.setInt("MyBalance", 125);
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    KeyValueStore store(m_path);
    store.setInt("MyBalance", 275);
    // Leaving without destroying the store skips the checkpoint on closing, so 275 is only in the
    // log and the file still says 125.
    _exit(0);  // as if killed: the commit stays in the log
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(fs::exists(m_path.string() + "-wal"));
  // SQLite normally rebuilds this index beside the file, but the folder is about to become
  // read-only, so the reader has to manage without it.
  fs::remove(m_path.string() + "-shm");
  fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(m_path.parent_path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The child runs as another user, and without this permission it might be unable to read the log
  // at all.
  fs::permissions(m_path.string() + "-wal", fs::perms::others_read, fs::perm_options::add);
  ReadOnlyView view = openInChild(m_path, true);
  fs::permissions(m_path.parent_path(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(view.lines, 1) << view.firstLine;
  EXPECT_TRUE(view.readOnly);
  EXPECT_EQ(view.balance, 275) << "the older file alone was shown";
  // Reading the log must not have created a new index in the folder either.
  EXPECT_FALSE(fs::exists(m_path.string() + "-shm"));
}

// On a small disk the store's log must leave room: however long the session, it stays small.
TEST_F(KeyValueStoreTest, TheLogStaysSmallOverALongSession) {
  KeyValueStore store(m_path);
  std::uintmax_t largest = 0;
  for (int i = 0; i < 3000; ++i) {
    // A new key on each round makes the table grow, which fills log pages faster than rewriting a
    // single value.
    store.setInt("a key long enough to fill pages quickly " + std::to_string(i), i);
    std::error_code ec;
    // On an error file_size returns the largest possible number, so a missing log fails the limit
    // below instead of passing as small.
    largest = std::max(largest, fs::file_size(m_path.string() + "-wal", ec));
  }
  RecordProperty("largest_log_bytes", std::to_string(largest));
  EXPECT_LE(largest, 512u << 10) << "the log reached " << largest << " bytes";
  // Guards against a pass without a log: zero would mean that nothing had been measured.
  EXPECT_GT(largest, 0u);
}

TEST_F(KeyValueStoreTest, AFailedWriteIsLoggedWithKeyAndErrorAndTheCacheKeepsIt) {
  KeyValueStore store(m_path);
  store.setInt("MyBalance", 1);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
  // A second connection holds the write lock, so the store's next commit is refused while its
  // cache can still change.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogCapture log;
  store.setInt("MyBalance", 2);
  EXPECT_EQ(store.getInt("MyBalance"), 2);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("\"MyBalance\""), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("database is locked"), std::string::npos) << log.lines()[0];
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  log.clear();
  // Once the lock is released the next write succeeds without a message, and a second store reads
  // it from the file.
  store.setInt("MyBalance", 3);
  EXPECT_TRUE(log.lines().empty());
  KeyValueStore second(m_path);
  EXPECT_EQ(second.getInt("MyBalance"), 3);
}

TEST_F(KeyValueStoreTest, WritesAfterTheFileIsRemovedAreLogged) {
  KeyValueStore store(m_path);
  store.setInt("MyBalance", 1);
  // An open file can still be written on POSIX systems after its name is gone, so SQLite alone
  // might report success for data nobody can find again; the store has to notice the missing name.
  fs::remove(m_path);
  LogCapture log;
  store.setFloat("Water", 0.5f);
  store.deleteAll();
  EXPECT_FALSE(store.hasKey("MyBalance"));
  store.setInt("MyBalance", 9);
  EXPECT_EQ(store.getInt("MyBalance"), 9);
  // Three changes, three messages: the float, the reset and the later int are each reported, in
  // that order.
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_NE(log.lines()[0].find("\"Water\""), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("removed"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[1].find("delete all"), std::string::npos) << log.lines()[1];
  EXPECT_NE(log.lines()[2].find("\"MyBalance\""), std::string::npos) << log.lines()[2];
}

TEST_F(KeyValueStoreTest, InMemoryStoreKeepsValuesAndTouchesNoFile) {
  auto store = KeyValueStore::inMemory();
  EXPECT_TRUE(store->file().empty());
  store->setInt("MyBalance", 5);
  store->setFloat("Water", 0.25f);
  EXPECT_EQ(store->getInt("MyBalance"), 5);
  EXPECT_EQ(store->getFloat("Water"), 0.25f);
  store->deleteAll();
  EXPECT_FALSE(store->hasKey("MyBalance"));
  // The data folder is made by a store opened on the path, so its absence shows that the in-memory
  // one created nothing there.
  EXPECT_FALSE(fs::exists(m_path.parent_path()));
}

// A child writes keys and acknowledges each one through a pipe once setInt has returned; it is
// killed at several points. Every acknowledged write must be in the file afterwards.
TEST_F(KeyValueStoreTest, EveryAcknowledgedWriteSurvivesSigkill) {
  // The number of acknowledgements to wait for in each round before the kill. All rounds use the
  // same file, so later ones also start from what a killed process left.
  const int killAfter[] = {1, 37, 300};
  std::vector<int> acknowledged;
  for (int round = 0; round < 3; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      KeyValueStore store(m_path);
      // The bound is far above the kill points, so the child is still writing when the signal
      // arrives.
      for (int i = 0; i < 10'000'000; ++i) {
        store.setInt("round" + std::to_string(round) + "-" + std::to_string(i), i);
        store.setFloat("round" + std::to_string(round) + "-float", static_cast<float>(i) + 0.5f);
        // The number goes out only after both setInt and setFloat have returned, so receiving i
        // means that both values were accepted.
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(2);
      }
      _exit(0);
    }
    // The parent gives up its write end; otherwise the draining loop after the kill would never
    // see the end of the pipe.
    close(fds[1]);
    int last = -1;
    int value = 0;
    // Counting starts at 0, so last + 1 is the number acknowledged: with 37 to wait for, the loop
    // stops once last is 36.
    while (last + 1 < killAfter[round] && ::read(fds[0], &value, sizeof value) == sizeof value) {
      last = value;
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    while (::read(fds[0], &value, sizeof value) == sizeof value) last = value;  // sent before death
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Confirms that the child died from the signal and did not leave early by itself.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_GE(last + 1, killAfter[round]);
    acknowledged.push_back(last);

    KeyValueStore reopened(m_path);
    // Earlier rounds are checked again, since a later kill or recovery must not lose what they had
    // saved.
    for (int r = 0; r <= round; ++r) {
      const std::string prefix = "round" + std::to_string(r) + "-";
      int missing = 0;
      for (int i = 0; i <= acknowledged[r]; ++i) {
        if (reopened.getInt(prefix + std::to_string(i)) != i) ++missing;
      }
      EXPECT_EQ(missing, 0) << "round " << r << " of " << acknowledged[r] + 1 << " writes";
      // The child may have stored the next float before dying without reporting it. With 36
      // acknowledged, 36.5 is the least allowed and 37.5 is fine too.
      EXPECT_GE(reopened.getFloat(prefix + "float"), static_cast<float>(acknowledged[r]) + 0.5f);
    }
  }
}

// The browser build copies the data folder out after each commit, so the observer must hear every
// commit that reached the file and nothing that did not.
TEST_F(KeyValueStoreTest, TheCommitObserverHearsEveryCommitAndNothingElse) {
  int commits = 0;
  KeyValueStore::setCommitObserver([&] { ++commits; });
  {
    KeyValueStore store(m_path);
    store.setInt("MyBalance", 25);
    store.setFloat("BestTime", 12.5f);
    // Exactly two for two writes: creating the file and its table on opening is not reported.
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(store.getInt("MyBalance"), 25);  // reads commit nothing
    EXPECT_EQ(commits, 2);
    store.deleteAll();
    EXPECT_EQ(commits, 3);
  }
  auto memory = KeyValueStore::inMemory();
  // An in-memory store has no file to copy out, so its writes leave the count at 3.
  memory->setInt("MyBalance", 1);
  EXPECT_EQ(commits, 3);
  // The observer is shared by all stores and refers to a local variable of this test, so it has to
  // be removed before the test ends. The write below shows that it is no longer called.
  KeyValueStore::setCommitObserver(nullptr);
  KeyValueStore again(m_path);
  again.setInt("MyBalance", 2);
  EXPECT_EQ(commits, 3);
}

}  // namespace
}  // namespace engine
