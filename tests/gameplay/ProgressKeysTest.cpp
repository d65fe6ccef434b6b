// The progress keys as saved files know them, and the wallet that owns the balance.
#include "gameplay/ProgressKeys.h"
#include "gameplay/Wallet.h"
#include "platform/store/KeyValueStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

// A directory of its own for the test, removed with everything in it at the end. The random suffix
// makes it unlikely that two runs share one.
struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("tiderun-keys-" + std::to_string(std::random_device{}()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() {
    std::error_code ec;
    // The overload that takes an error code reports a failed removal instead of throwing, which
    // matters inside a destructor.
    std::filesystem::remove_all(path, ec);
  }
};

// A store written by an earlier build, under the names spelled out as they are on players' disks,
// reads back through the accessors unchanged, ints as ints and floats as floats.
TEST(ProgressKeys, AStoreWrittenWithTheLiteralNamesReadsBackThroughTheAccessors) {
  using engine::KeyValueStore;
  struct Case {
    const char* stored;  // as an earlier build wrote it
    bool isFloat;
    float value;
    // Returns float for both kinds, so one table can hold them. The whole numbers used are small
    // enough for a float to hold exactly.
    std::function<float(const KeyValueStore&)> read;
  };
  // Wraps a plain integer key as a reader. The key is captured by value, so the stored function
  // does not depend on the reference parameter.
  const auto i = [](const progress::IntKey& k) {
    return [k](const KeyValueStore& s) { return static_cast<float>(k.get(s)); };
  };
  const Case cases[] = {
      {"MySelected_Level", false, 7, i(progress::MySelected_Level)},
      {"MyBalance", false, 1234, i(progress::MyBalance)},
      {"LevelDisplayNo", false, 3, i(progress::LevelDisplayNo)},
      {"HowToPlay", false, 1, i(progress::HowToPlay)},
      {"LevelTray_index", false, 2, i(progress::LevelTray_index)},
      {"Total_UnlockedItems", false, 4, i(progress::Total_UnlockedItems)},
      {"MySelected_Item", false, 2, i(progress::MySelected_Item)},
      {"Music", false, 1, i(progress::Music)},
      {"Sound", false, 1, i(progress::Sound)},
      {"Vibration", false, 1, i(progress::Vibration)},
      {"ControllerId", false, 1, i(progress::ControllerId)},
      {"PolicyAccept", false, 1, i(progress::PolicyAccept)},
      {"ConsentAccept", false, 1, i(progress::ConsentAccept)},
      {"ConsentSet", false, 1, i(progress::ConsentSet)},
      {"MySelected_Mode", false, 1, i(progress::MySelected_Mode)},
      {"selectRandom", false, 1, i(progress::selectRandom)},
      {"LoggedInToLeaderBoard", false, 1, i(progress::LoggedInToLeaderBoard)},
      {"Unlocked_Level12", false, 1,
       [](const KeyValueStore& s) {
         // The index is appended to the family's name, so 12 reads "Unlocked_Level12".
         return static_cast<float>(progress::Unlocked_Level.get(s, 12));
       }},
      {"Unlocked_Item3", false, 1,
       [](const KeyValueStore& s) {
         return static_cast<float>(progress::Unlocked_Item.get(s, 3));
       }},
      {"Unlocked_Mode1", false, 1,
       [](const KeyValueStore& s) {
         return static_cast<float>(progress::Unlocked_Mode.get(s, 1));
       }},
      {"Star0", false, 3,
       [](const KeyValueStore& s) { return static_cast<float>(progress::Star.get(s, 0)); }},
      {"Minutes10", true, 1.5f,
       [](const KeyValueStore& s) { return progress::Minutes.get(s, 10); }},
      {"Seconds10", true, 42.25f,
       [](const KeyValueStore& s) { return progress::Seconds.get(s, 10); }},
      {"Unlocked_Level5", false, 1,
       [](const KeyValueStore& s) {
         // This accessor builds its name from a kind and a number: "Level" and 5 give
         // "Unlocked_Level5", the same pattern that Unlocked_Level uses.
         return static_cast<float>(progress::ButtonUnlocked.get(s, "Level", 5));
       }},
      {"Skin_Palm", false, 1,
       [](const KeyValueStore& s) {
         return static_cast<float>(progress::SkinUnlocked.get(s, "Skin_Palm"));
       }},
      {"Skin_PalmSelected", false, 1,
       [](const KeyValueStore& s) {
         // Selection is kept under the skin's name with "Selected" added, while the unlock flag
         // uses the bare name.
         return static_cast<float>(progress::SkinSelected.get(s, "Skin_Palm"));
       }},
  };
  // Declared before the stores, so it is destroyed after them and the file is no longer in use
  // when the directory is removed.
  TempDir dir;
  const auto file = dir.path / "progress.db";
  {
    // The inner scope ends this store before the file is opened again, so the values below come
    // from the file and not from this object's memory.
    KeyValueStore old(file);
    for (const Case& c : cases) {
      if (c.isFloat) {
        old.setFloat(c.stored, c.value);
      } else {
        old.setInt(c.stored, static_cast<int>(c.value));
      }
    }
  }
  KeyValueStore store(file);
  // Exact comparison is fine here: 1.5 and 42.25 have exact float forms, as do the whole numbers.
  for (const Case& c : cases) EXPECT_EQ(c.read(store), c.value) << c.stored;
  // Floats stay floats: an int read of a time record would give 0.
  EXPECT_EQ(store.getInt("Minutes10"), 0);
}

// The reverse of the test above: writes through the accessors and reads back by literal name, so a
// change in how names are built shows up.
TEST(ProgressKeys, AccessorsWriteTheSameNamesAndTypesBack) {
  auto store = engine::KeyValueStore::inMemory();
  progress::Unlocked_Level.set(*store, 0, 1);
  // The index may also be given as a size_t, and the name comes out the same.
  progress::Unlocked_Mode.set(*store, size_t{2}, 1);
  progress::Seconds.set(*store, 4, 9.5f);
  progress::SkinSelected.set(*store, "Skin_Sunset", 1);
  progress::ButtonUnlocked.set(*store, "Item", 7, 1);
  EXPECT_EQ(store->getInt("Unlocked_Level0"), 1);
  EXPECT_EQ(store->getInt("Unlocked_Mode2"), 1);
  EXPECT_EQ(store->getFloat("Seconds4"), 9.5f);
  EXPECT_EQ(store->getInt("Skin_SunsetSelected"), 1);
  EXPECT_EQ(store->getInt("Unlocked_Item7"), 1);
  // Only the selection was written. The unlock flag has its own key and must not appear as a side
  // effect.
  EXPECT_FALSE(progress::SkinUnlocked.exists(*store, "Skin_Sunset"));
}

TEST(Wallet, PaysChargesAndNeverWrapsOrGoesNegative) {
  auto store = engine::KeyValueStore::inMemory();
  Wallet wallet(*store);
  // A balance that was never written reads as 0, so exists() is what tells a new wallet from an
  // empty one.
  EXPECT_FALSE(wallet.exists());
  EXPECT_EQ(wallet.balance(), 0);
  EXPECT_EQ(wallet.add(25), 25);
  EXPECT_TRUE(wallet.exists());
  EXPECT_FALSE(wallet.spend(30)) << "a short balance pays nothing";
  EXPECT_EQ(store->getInt("MyBalance"), 25);
  EXPECT_TRUE(wallet.spend(20));
  EXPECT_EQ(Wallet(*store).balance(), 5) << "every wallet over the store sees the charge";
  // Taking 100 from the remaining 5 stops at 0 instead of going to -95.
  EXPECT_EQ(wallet.add(-100), 0);
  wallet.set(std::numeric_limits<int>::max() - 1);
  // One below the largest int plus 10 would overflow, so the sum is held at the largest value.
  EXPECT_EQ(wallet.add(10), std::numeric_limits<int>::max());
  // The smallest int has no positive counterpart in int, so this price cannot simply be negated.
  // The balance is already at the top and stays there.
  EXPECT_TRUE(wallet.spend(std::numeric_limits<int>::min())) << "a negative price pays out";
  EXPECT_EQ(wallet.balance(), std::numeric_limits<int>::max());
}

TEST(Wallet, RevisionMovesWithEveryChangeOfTheStoreAndOnlyThen) {
  auto store = engine::KeyValueStore::inMemory();
  Wallet wallet(*store);
  // The test compares revisions only for equality, so it does not depend on how the number moves.
  const auto start = wallet.revision();
  EXPECT_EQ(wallet.revision(), start);
  wallet.balance();
  EXPECT_EQ(wallet.revision(), start) << "reading changes nothing";
  wallet.add(5);
  const auto paid = wallet.revision();
  EXPECT_NE(paid, start);
  // The balance is 5, so a charge of 10 is refused.
  EXPECT_FALSE(wallet.spend(10));
  EXPECT_EQ(wallet.revision(), paid) << "a refused charge writes nothing";
  // The wipe goes through the store and not the wallet, so the revision has to follow the store's
  // data and not just the wallet's own calls.
  store->deleteAll();
  EXPECT_NE(wallet.revision(), paid) << "a wiped store is a change of balance too";
  EXPECT_EQ(wallet.balance(), 0);
}

}  // namespace
