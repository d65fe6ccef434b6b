// The data folder as the executable guards it: one game at a time, and no output over the store.
#include "platform/core/Log.h"
#include "platform/store/FolderLock.h"
#include "platform/store/KeyValueStore.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tiderun::test::runTiderun;
using tiderun::test::TempDir;

// Binary mode keeps the bytes exactly as stored, so two reads can be compared. A file that cannot
// be opened gives an empty string, not an error.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Arguments for a windowless three-frame run on the given folder. `more` is appended last, so a
// test can add an option without repeating the base list.
std::vector<std::string> headless(const TempDir& data, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--headless",
                                   "--scene-file",
                                   tiderun::test::appFixture("ball.json").string(),
                                   "--frames",
                                   "3",
                                   "--data-dir",
                                   data.path().string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(DataFolder, OutputsOverTheStoreOrBesideItAreRefused) {
  TempDir data;
  // This run creates the progress.db that the refusals below must protect, so the test stops here
  // if it fails.
  ASSERT_EQ(runTiderun(headless(data)).status, 0);
  const fs::path store = data / "progress.db";
  ASSERT_TRUE(fs::is_regular_file(store));
  // `sub` has to be a real directory, or the `sub/..` spelling below would not resolve.
  fs::create_directory(data / "sub");
  fs::create_symlink(store, data / "sub" / "link.replay");
  const std::string before = readBytes(store);

  // The store itself, the two side files SQLite keeps next to it, and two other spellings of the
  // store's path. Comparing path strings alone would miss the last two, since one goes through
  // `..` and the other through a symbolic link.
  const std::vector<fs::path> outputs = {
      store,
      data / "progress.db-wal",
      data / "progress.db-shm",
      data / "sub" / ".." / "progress.db",
      data / "sub" / "link.replay",
  };
  for (const fs::path& out : outputs) {
    for (const char* option : {"--record", "--screenshot"}) {
      // A screenshot needs a window; the refusal comes before one is opened.
      std::vector<std::string> args =
          std::string(option) == "--record"
              ? headless(data, {option, out.string()})
              : std::vector<std::string>{
                    "--scene-file", tiderun::test::appFixture("ball.json").string(),
                    "--frames",     "3",
                    "--data-dir",   data.path().string(),
                    option,         out.string()};
      // The screenshot arguments leave out --headless, so SDL is pointed at its offscreen and
      // dummy drivers and the run needs no display or sound card.
      auto r = runTiderun(args, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
      EXPECT_EQ(r.status, 2) << option << " " << out;
      EXPECT_NE(r.err.find("refusing to write over the progress store"), std::string::npos)
          << r.err;
    }
  }
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files when they differ.
  EXPECT_TRUE(readBytes(store) == before) << "the store changed";
  EXPECT_FALSE(fs::exists(data / "progress.db-wal"));

  // A name that merely starts alike in another folder is an ordinary output.
  EXPECT_EQ(
      runTiderun(headless(data, {"--record", (data / "sub" / "progress.db").string()})).status, 0);
}

TEST(DataFolder, ASecondGameOnTheSameFolderExitsTwo) {
  TempDir data;
  TempDir other;
  // Held by the test process itself, so the run below meets a folder that is already taken.
  engine::FolderLock first;  // stands for a game that is running
  std::string error;
  ASSERT_EQ(first.lock(data.path(), &error), engine::FolderLock::Result::Locked) << error;

  auto second = runTiderun(headless(data));
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(
      second.err.find(data.path().string() + ": the game is already running with this data folder"),
      std::string::npos)
      << second.err;
  // With no store file left behind, the refusal must have come before the store was created.
  EXPECT_FALSE(fs::exists(data / "progress.db"));

  EXPECT_EQ(runTiderun(headless(other)).status, 0) << "another folder runs beside it";
  // Assigning an empty lock releases the held one at once, without waiting for `first` to leave
  // its scope.
  first = engine::FolderLock();
  EXPECT_EQ(runTiderun(headless(data)).status, 0) << "the folder is free once the first game ends";
}

TEST(DataFolder, AStoreThatCannotBeWrittenShowsItsProgressAndTheMenuSaysSo) {
  TempDir data;
  {
    // The inner scope closes the store before anything is put in its way. `quiet` is declared
    // first and so outlives the store, which covers its closing too.
    engine::LogCapture quiet;
    engine::KeyValueStore store(data / "progress.db");
    // With the policy already accepted, the script can expect the menu without clicking through
    // the policy panel.
    store.setInt("PolicyAccept", 1);
    store.setInt("MyBalance", 345);
  }
  // SQLite cannot open a directory as its write-ahead log, so this blocks saving while the stored
  // balance is still expected on the menu.
  fs::create_directory(data / "progress.db-wal");  // in the way of the store's log
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before the run reads it.
  std::ofstream(data / "menu.script") << "until Canvas/Notice_ReadOnly shown 1\n"
                                         "expect shown Canvas/Panel_Menu\n"
                                         "expect text Canvas/Panel_Menu/Balance/MyBalance_Display "
                                         "345\n";
  auto r = runTiderun({"--headless", "--scene", "0", "--script", (data / "menu.script").string(),
                       "--data-dir", data.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t first = r.err.find("progress will not be saved");
  EXPECT_NE(first, std::string::npos) << r.err;
  // If the first search found nothing, `first` is npos and `first + 1` wraps to 0. This search
  // then covers the whole text and finds nothing either, so the expectation above is the one that
  // fails.
  EXPECT_EQ(r.err.find("progress will not be saved", first + 1), std::string::npos)
      << "said once: " << r.err;

  // Once the store can be written again the notice stays hidden.
  fs::remove(data / "progress.db-wal");
  // The balance must still be 345, so the run that could not save has not damaged the store.
  std::ofstream(data / "writable.script") << "wait 0.2\nexpect hidden Canvas/Notice_ReadOnly\n"
                                             "expect key MyBalance 345\n";
  auto w = runTiderun({"--headless", "--scene", "0", "--script",
                       (data / "writable.script").string(), "--data-dir", data.path().string()});
  EXPECT_EQ(w.status, 0) << w.err;
}

}  // namespace

// Links in the data folder never carry the game's writes (or deletes) to the place they name.
TEST(DataFolder, LinksInTheFolderAreNeverWrittenThrough) {
  // The link targets live in a folder of their own, so a write that followed a link would show up
  // here.
  TempDir elsewhere;
  const fs::path victimStore = elsewhere / "victim.db";
  {
    // Closing the store at the end of this scope settles its file before the bytes are recorded
    // for comparison.
    engine::KeyValueStore victim(victimStore);
    victim.setInt("MyBalance", 999);
  }
  const fs::path victimFile = elsewhere / "victim.txt";
  std::ofstream(victimFile) << "keep me\n";
  const fs::path victimFolder = elsewhere / "folder";
  fs::create_directories(victimFolder);
  // Named like the store, so that a write or delete going through the linked folder would hit this
  // very file.
  std::ofstream(victimFolder / "progress.db") << "keep me too\n";
  const std::string storeBytes = readBytes(victimStore);

  TempDir data;
  fs::create_symlink(victimStore, data / "progress.db");
  fs::create_symlink(victimFile, data / "last-run.replay");
  fs::create_symlink(victimFile, data / "analytics.jsonl");
  fs::create_symlink(victimFolder, data / "replay-store");
  auto run = runTiderun(headless(data));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("progress.db\" is a symbolic link"), std::string::npos) << run.err;

  // A replay that carries a store writes its copy into the folder's own replay-store.
  TempDir source;
  // Two runs are needed because the replay header copies the store as it was when opened. The
  // first run creates the store, and the second finds it there and records a replay that carries
  // it.
  ASSERT_EQ(runTiderun(headless(source)).status, 0);
  ASSERT_EQ(runTiderun(headless(source)).status, 0);
  auto replay = runTiderun({"--headless", "--replay", (source / "last-run.replay").string(),
                            "--data-dir", data.path().string()});
  EXPECT_EQ(replay.status, 0) << replay.err;

  // What an earlier replay left in its scratch folder goes with the next one.
  std::ofstream(data / "replay-store" / "progress.db.damaged-1700000000") << "old";
  // The same replay again, now with a leftover file lying in the scratch folder.
  ASSERT_EQ(runTiderun({"--headless", "--replay", (source / "last-run.replay").string(),
                        "--data-dir", data.path().string()})
                .status,
            0);
  EXPECT_FALSE(fs::exists(data / "replay-store" / "progress.db.damaged-1700000000"));

  EXPECT_TRUE(readBytes(victimStore) == storeBytes) << "the other store was written";
  // Side files next to the target would show that SQLite had opened the store through the link.
  EXPECT_FALSE(fs::exists(victimStore.string() + "-wal"));
  EXPECT_FALSE(fs::exists(victimStore.string() + "-shm"));
  EXPECT_EQ(readBytes(victimFile), "keep me\n");
  EXPECT_EQ(readBytes(victimFolder / "progress.db"), "keep me too\n");
  // symlink_status looks at the entry itself. Plain is_regular_file would follow a link to
  // victim.txt and pass even if the link were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "last-run.replay")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(data / "replay-store")));
}

// The replay header copies the store as it opened, within a cap: a fifo in its place does not stop
// the start, and a store of many megabytes is neither copied in memory nor into last-run.replay.
TEST(DataFolder, TheStoreIsCarriedIntoTheReplayOnlyWithinItsCap) {
  TempDir fifo;
  // Opening a fifo for reading normally blocks until a writer appears, and none ever does here. A
  // start that simply opened the path would hang.
  ASSERT_EQ(mkfifo((fifo / "progress.db").c_str(), 0600), 0);
  auto blocked = runTiderun(headless(fifo));
  EXPECT_EQ(blocked.status, 0) << blocked.err;
  EXPECT_NE(blocked.err.find("progress.db\" is not a regular file"), std::string::npos)
      << blocked.err;

  TempDir large;
  const fs::path store = large / "progress.db";
  {
    engine::KeyValueStore made(store);
    made.setInt("MyBalance", 275);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  // 40,000 rows with 200-character keys make 8,000,000 bytes of keys alone, and the other columns
  // and page overhead carry the file past 8 MiB (8,388,608 bytes). One transaction avoids a commit
  // per row, and the checkpoint moves the log into the main file so that its size counts.
  ASSERT_EQ(sqlite3_exec(db,
                         "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                         "WHERE i < 40000) INSERT INTO kv SELECT printf('%0200d', i), 0, i FROM n; "
                         "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GT(fs::file_size(store), 8u << 20);

  auto run = runTiderun(headless(large));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("is larger than the 8 MiB it may hold; the replay of this run starts "
                         "from an empty store"),
            std::string::npos)
      << run.err;
  // A replay with the store inside would exceed 8 MiB, so staying under 1 MiB shows that it was
  // left out.
  EXPECT_LT(fs::file_size(large / "last-run.replay"), 1u << 20);
  engine::KeyValueStore reopened(store);
  EXPECT_EQ(reopened.getInt("MyBalance"), 275) << "the store itself is the player's as before";
}
