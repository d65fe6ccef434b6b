// Power cuts and a full disk, on a disk that keeps only what was synced (tests/platform/CrashDisk).
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "tests/platform/CrashDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {
namespace {

using test::CrashDisk;
using Durability = KeyValueStore::Durability;

// What the store should hold: key -> (is float, bits).
using Values = std::map<std::string, std::pair<bool, std::uint32_t>>;

Values read(const KeyValueStore& store, const Values& keys) {
  Values out;
  for (const auto& [key, value] : keys) {
    if (!store.hasKey(key)) continue;
    out[key] = value.first ? std::pair(true, std::bit_cast<std::uint32_t>(store.getFloat(key)))
                           : std::pair(false, static_cast<std::uint32_t>(store.getInt(key)));
  }
  return out;
}

// One step of a short session: it changes the store and the model the same way.
struct Step {
  std::function<void(KeyValueStore&)> store;
  std::function<void(Values&)> model;
};

Step setInt(std::string key, int v) {
  return {[=](KeyValueStore& s) { s.setInt(key, v); },
          [=](Values& m) {
            m[key] = {false, static_cast<std::uint32_t>(v)};
          }};
}
Step setFloat(std::string key, float v) {
  return {[=](KeyValueStore& s) { s.setFloat(key, v); },
          [=](Values& m) {
            m[key] = {true, std::bit_cast<std::uint32_t>(v)};
          }};
}
Step deleteAll() {
  return {[](KeyValueStore& s) { s.deleteAll(); }, [](Values& m) { m.clear(); }};
}

// Two starts of the game: a first session, then one that resets and plays on.
const std::vector<std::vector<Step>> kSession = {
    {setInt("PolicyAccept", 1), setInt("MyBalance", 25), setInt("Unlocked_Level1", 1),
     setFloat("Minutes0", 1.5f), setInt("MyBalance", 50)},
    {setInt("MyBalance", 75), deleteAll(), setInt("PolicyAccept", 1), setFloat("Music", 0.25f),
     setInt("Unlocked_Level1", 1), setInt("MyBalance", 100)},
};

// Every key the session ever writes.
Values allKeys() {
  Values model, all;
  for (const auto& start : kSession) {
    for (const Step& step : start) {
      step.model(model);
      all.insert(model.begin(), model.end());
    }
  }
  return all;
}

struct CrashRun {
  bool crashed = false;
  Values acknowledged;  // the model after the last step that returned before the power went
  Values inFlight;      // the model had the step under way when it went landed
};

// Plays the session on `disk` until the power goes at write `crashAt` (0: never).
CrashRun playUntilCrash(CrashDisk& disk, const std::string& file, int crashAt,
                        Durability durability) {
  CrashRun run;
  disk.crashAtWrite(crashAt);
  for (const auto& start : kSession) {
    KeyValueStore store(file, durability);
    for (const Step& step : start) {
      if (disk.crashed()) break;
      run.inFlight = run.acknowledged;
      step.model(run.inFlight);
      step.store(store);
      if (!disk.crashed()) run.acknowledged = run.inFlight;
    }
    if (disk.crashed()) break;
  }  // closing checkpoints the log into the file: crash points there too
  if (!disk.crashed()) run.inFlight = run.acknowledged;
  run.crashed = disk.crashed();
  return run;
}

std::string integrity(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** columns, char**) {
          *static_cast<std::string*>(out) = columns[0] ? columns[0] : "";
          return 0;
        },
        &result, nullptr);
  }
  sqlite3_close(db);
  return result;
}

class KeyValueStoreCrashTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::setEcho(false); }
  void TearDown() override { Log::setEcho(true); }
  const std::string m_file = "/saves/progress.db";
};

int writesOfASession(Durability durability) {
  CrashDisk disk;
  LogCapture quiet;
  playUntilCrash(disk, "/saves/progress.db", 0, durability);
  return disk.writes();
}

// The power goes at every write of the session in turn. After it, the store opens cleanly and
// holds every value whose write had returned; only the write under way may be lost.
TEST_F(KeyValueStoreCrashTest, APowerCutAtAnyWriteKeepsEveryAcknowledgedValue) {
  const int writes = writesOfASession(Durability::PowerLoss);
  ASSERT_GT(writes, 10);
  const Values keys = allKeys();
  for (int crashAt = 1; crashAt <= writes; ++crashAt) {
    SCOPED_TRACE("power cut at write " + std::to_string(crashAt) + " of " + std::to_string(writes));
    CrashDisk disk;
    CrashRun run;
    {
      LogCapture duringTheCut;
      run = playUntilCrash(disk, m_file, crashAt, Durability::PowerLoss);
    }
    ASSERT_TRUE(run.crashed);
    disk.powerOn();

    LogCapture log;
    KeyValueStore reopened(m_file);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    EXPECT_FALSE(reopened.readOnly());
    Values found = read(reopened, keys);
    EXPECT_TRUE(found == run.acknowledged || found == run.inFlight)
        << found.size() << " keys found, " << run.acknowledged.size() << " acknowledged";
    EXPECT_EQ(integrity(m_file), "ok");
  }
}

// The same cuts with the log synced only at checkpoints lose acknowledged values: the disk above
// really drops what was not synced, so the test above can fail.
TEST_F(KeyValueStoreCrashTest, WithoutASyncPerCommitAPowerCutLosesAcknowledgedValues) {
  const int writes = writesOfASession(Durability::ProcessCrash);
  const Values keys = allKeys();
  int losing = 0;
  for (int crashAt = 1; crashAt <= writes; ++crashAt) {
    CrashDisk disk;
    LogCapture quiet;
    CrashRun run = playUntilCrash(disk, m_file, crashAt, Durability::ProcessCrash);
    disk.powerOn();
    KeyValueStore reopened(m_file);
    Values found = read(reopened, keys);
    if (found != run.acknowledged && found != run.inFlight) ++losing;
    EXPECT_EQ(integrity(m_file), "ok") << "never damaged, only behind";
  }
  EXPECT_GT(losing, 0);
}

TEST_F(KeyValueStoreCrashTest, AFullDiskIsLoggedOnceAndPlayGoesOnInMemory) {
  CrashDisk disk;
  {
    KeyValueStore store(m_file);
    store.setInt("MyBalance", 10);
    store.setInt("Unlocked_Level1", 1);
  }
  {
    KeyValueStore store(m_file);
    disk.setFull(true);
    LogCapture log;
    for (int i = 1; i <= 20; ++i) {
      store.setInt("MyBalance", 10 + i);
      store.setFloat("Minutes" + std::to_string(i), static_cast<float>(i));
    }
    store.deleteAll();
    store.setInt("MyBalance", 99);
    EXPECT_EQ(store.getInt("MyBalance"), 99);
    EXPECT_FALSE(store.hasKey("Unlocked_Level1"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("database or disk is full"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(m_file), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("kept in memory"), std::string::npos) << log.lines()[0];

    {
      // The file stays readable, holding what was saved before the disk filled.
      LogCapture reading;
      KeyValueStore meanwhile(m_file);
      EXPECT_EQ(meanwhile.getInt("MyBalance"), 10);
      EXPECT_EQ(meanwhile.getInt("Unlocked_Level1"), 1);
      EXPECT_EQ(integrity(m_file), "ok");
    }

    // Room again: the next write saves what was kept in memory, the reset included.
    disk.setFull(false);
    log.clear();
    store.setInt("Sound", 1);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  }
  KeyValueStore reopened(m_file);
  EXPECT_EQ(reopened.getInt("MyBalance"), 99);
  EXPECT_EQ(reopened.getInt("Sound"), 1);
  EXPECT_FALSE(reopened.hasKey("Unlocked_Level1"));
  EXPECT_FALSE(reopened.hasKey("Minutes3"));
  EXPECT_EQ(integrity(m_file), "ok");
}

// A disk that is full when the game starts is not a reason to give up the run's progress: what is
// played is saved with the first write after room comes back, or when the store closes.
TEST_F(KeyValueStoreCrashTest, ADiskFullAtStartUpSavesOnceRoomComesBack) {
  CrashDisk disk;
  for (bool roomBeforeExit : {false, true}) {
    SCOPED_TRACE(roomBeforeExit ? "room during the run" : "room only at exit");
    const std::string file = m_file + (roomBeforeExit ? "-a" : "-b");
    disk.setFull(true);
    {
      LogCapture log;
      KeyValueStore store(file);
      EXPECT_FALSE(store.readOnly()) << "the menu would say progress is not saved";
      for (int level = 1; level <= 6; ++level) {
        store.setInt("Unlocked_Level" + std::to_string(level), 1);
        store.setInt("MyBalance", 25 * level);
      }
      EXPECT_EQ(store.getInt("MyBalance"), 150);
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_NE(log.lines()[0].find("saved once the disk has room"), std::string::npos)
          << log.lines()[0];
      disk.setFull(false);
      if (roomBeforeExit) store.setInt("Sound", 1);
      EXPECT_EQ(log.lines().size(), 1u) << log.lines().back();
    }
    KeyValueStore reopened(file);
    EXPECT_EQ(reopened.getInt("MyBalance"), 150);
    EXPECT_EQ(reopened.getInt("Unlocked_Level6"), 1);
    EXPECT_EQ(reopened.getInt("Sound"), roomBeforeExit ? 1 : 0);
    EXPECT_EQ(integrity(file), "ok");
  }
}

}  // namespace
}  // namespace engine
