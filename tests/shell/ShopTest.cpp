/*
 * Tests buying, selecting and paging in the item shop, and the switches that unlock or lock items
 * and levels in bulk. ShopScreen stores a balance, builds the shop and starts the controller;
 * states() then condenses the markers of all items into one string, such as "SOLL", that a test
 * can compare at once. Several tests write ownership keys straight to the store afterwards, and
 * call Inventory_Status or EnableInventory before checking the markers or the unlock button.
 * seedDrawing makes the random purchase repeatable.
 */
#include "platform/core/Random.h"
#include "tests/shell/ShellContext.h"

#include <gtest/gtest.h>

using namespace shell_test;
using engine::Button;
using engine::GameObject;
using engine::Ref;

namespace {

// A shop of N item buttons named "Item" (lock badge, selection marker, owned marker), one tray per
// item, the unlock button, its badge and the popup.
struct ShopScreen {
  ShellContext w;
  std::vector<Ref<GameObject>> trays;
  std::vector<Ref<Button>> buttons;
  Ref<Button> unlock;
  Ref<GameObject> badge, popup;

  // `prices` is indexed by the number of items owned after the purchase, not by item. With item 0
  // owned from the start, the first purchase uses entry 2. `extra` runs last and can override any
  // field set here.
  explicit ShopScreen(int n, std::vector<int> prices, int balance,
                      const std::function<void(LevelManager&)>& extra = {}) {
    // Stored before the controller exists, so its start-up already finds the balance.
    w.store().setInt("MyBalance", balance);
    for (int i = 0; i < n; ++i) {
      trays.emplace_back(&w.hidden("Tray" + std::to_string(i)));
      GameObject& b = w.add("Item");
      // The order of these three children matters: child() and states() address them by position,
      // with 0 the lock, 1 the selection marker and 2 the owned marker.
      w.add("Lock", &b.transform());
      w.hidden("Selected", &b.transform());
      w.hidden("Owned", &b.transform());
      buttons.emplace_back(&b.addComponent<Button>());
    }
    unlock = Ref<Button>(&w.add<Button>("Unlock"));
    badge = Ref<GameObject>(&w.hidden("NewItem"));
    popup = Ref<GameObject>(&w.hidden("Popup"));
    w.controller([&](LevelManager& lm) {
      lm.IsInventory = true;
      lm.ItemButton = buttons;
      lm.Inventory_Tray = trays;
      lm.PriceList = prices;
      lm.Unlock = unlock;
      lm.NewItem_Notification = badge;
      lm.ItemUnlocked_Popup = popup;
      if (extra) extra(lm);
    });
    w.step();
  }
  LevelManager& lm() { return *w.lm; }
  void own(int i) { w.store().setInt("Unlocked_Item" + std::to_string(i), 1); }
  bool child(int i, size_t c) const {
    return buttons[static_cast<size_t>(i)]->transform().child(c)->gameObject().activeSelf();
  }
  // "L" locked, "S" owned and selected, "O" owned; checked against every marker and the button.
  std::string states() const {
    std::string s;
    for (size_t i = 0; i < buttons.size(); ++i) {
      const int k = static_cast<int>(i);
      if (child(k, 0) && !child(k, 1) && !child(k, 2) && !buttons[i]->interactable) {
        s += 'L';
      } else if (!child(k, 0) && child(k, 1) && !child(k, 2) && buttons[i]->interactable) {
        s += 'S';
      } else if (!child(k, 0) && !child(k, 1) && child(k, 2) && buttons[i]->interactable) {
        s += 'O';
      } else {
        // Any other mix, such as two markers at once or a locked item that can be pressed, gives
        // '?' and fails the comparison.
        s += '?';
      }
    }
    return s;
  }
  // Index of the first active tray, or -1 when none is active.
  int shownTray() const {
    for (size_t t = 0; t < trays.size(); ++t) {
      if (trays[t]->activeSelf()) return static_cast<int>(t);
    }
    return -1;
  }
};

// A seed whose first draw among n items lands below `below`, and one that lands on or above it.
uint64_t seedDrawing(int n, bool landsBelow, int below) {
  // Tries seeds upwards from 1 with no limit, so `below` must lie strictly between 0 and `n`;
  // otherwise one of the two outcomes cannot occur and the loop never ends. The matching draw has
  // been consumed on return, so the caller must seed again.
  for (uint64_t seed = 1;; ++seed) {
    engine::Random::seed(seed);
    if ((engine::Random::range(0, n) < below) == landsBelow) return seed;
  }
}

}  // namespace

TEST(ItemShop, SelectingMovesTheSelectionMarkerAndOwnedItemsShowTheirMarker) {
  ShopScreen s(4, {0, 0, 10, 20, 30}, 0);
  // The test has not written this key: starting the shop makes item 0 owned.
  EXPECT_EQ(s.w.store().getInt("Unlocked_Item0"), 1);
  s.own(1);
  s.w.store().setInt("Total_UnlockedItems", 2);
  s.lm().Inventory_Status();
  EXPECT_EQ(s.states(), "SOLL");
  EXPECT_EQ(s.shownTray(), 0);

  s.lm().Set_MySelected_Item(1);
  EXPECT_EQ(s.states(), "OSLL") << "one selection marker only";
  EXPECT_EQ(s.shownTray(), 1);

  // A locked item is viewed and stored, but stays locked and carries no marker.
  s.lm().Set_MySelected_Item(2);
  // The stored key and the field of the same name are separate values: the key becomes 2 here
  // while the field stays at 0.
  EXPECT_EQ(s.w.store().getInt("MySelected_Item"), 2);
  EXPECT_EQ(s.shownTray(), 2);
  EXPECT_EQ(s.states(), "OOLL");
  EXPECT_EQ(s.lm().MySelected_Item, 0) << "selecting leaves the paging cursor where it was";
}

TEST(ItemShop, ARandomDrawOnAnOwnedItemRedrawsUntilItFindsTheLockedOne) {
  for (bool firstDrawOwned : {true, false}) {
    // Items 0 and 1 will be owned, so a first draw below 2 hits an owned item and a draw of 2 hits
    // the locked one at once. Both passes must end the same way.
    const uint64_t seed = seedDrawing(3, firstDrawOwned, 2);
    ShopScreen s(3, {0, 0, 10, 20}, 100);
    s.own(1);
    s.w.store().setInt("Total_UnlockedItems", 2);
    s.lm().EnableInventory();
    // Seeded after the shop is built and opened, so that the purchase gets the draw that
    // seedDrawing found.
    engine::Random::seed(seed);
    s.lm().UnlockRandom();
    EXPECT_EQ(s.w.store().getInt("Unlocked_Item2"), 1) << firstDrawOwned;
    EXPECT_EQ(s.w.store().getInt("Total_UnlockedItems"), 3);
    EXPECT_EQ(s.w.store().getInt("MyBalance"), 80) << "entry 3, the count after the unlock";
    EXPECT_EQ(s.lm().ItemPrice, 20);
    EXPECT_EQ(s.w.store().getInt("MySelected_Item"), 2);
    EXPECT_EQ(s.lm().RandomNumer, 2);
    EXPECT_EQ(s.shownTray(), 2);
    EXPECT_EQ(s.states(), "OOS");
    EXPECT_TRUE(s.popup->activeSelf());
  }
}

// Owning one item, the first purchase brings the count to 2 and costs entry 2: 100 - 15 = 85. The
// next costs entry 3: 85 - 40 = 45. The label shows the price just paid, not the next one.
TEST(ItemShop, TheFirstBuyCostsEntryTwoAndThePriceLabelShowsIt) {
  ShopScreen s(3, {0, 0, 15, 40, 70}, 100, [](LevelManager&) {});
  auto& label = s.w.add<engine::Text>("Price");
  s.lm().ItemPrice_Text = &label;
  auto& balance = s.w.add<engine::Text>("Balance");
  s.lm().MyBalance_Display = &balance;
  s.lm().UnlockRandom();
  EXPECT_EQ(s.w.store().getInt("Total_UnlockedItems"), 2);
  EXPECT_EQ(s.w.store().getInt("MyBalance"), 85);
  EXPECT_EQ(label.text, "15");
  EXPECT_EQ(balance.text, "85");
  s.lm().UnlockRandom();
  EXPECT_EQ(s.w.store().getInt("MyBalance"), 45);
  EXPECT_EQ(label.text, "40");
}

TEST(ItemShop, AShortBalanceUnlocksNothingAndChargesNothing) {
  struct Case {
    int balance;
    std::vector<int> prices;
  };
  // Short by one coin; and a price list with no entry for the next item.
  for (const Case& c : {Case{9, {0, 0, 10, 20}}, Case{500, {0, 0}}}) {
    ShopScreen s(3, c.prices, c.balance);
    engine::LogCapture log;
    s.lm().UnlockRandom();
    EXPECT_EQ(s.w.store().getInt("Unlocked_Item1") + s.w.store().getInt("Unlocked_Item2"), 0);
    EXPECT_EQ(s.w.store().getInt("Total_UnlockedItems"), 1);
    EXPECT_EQ(s.lm().Total_UnlockedItems, 1);
    EXPECT_EQ(s.w.store().getInt("MyBalance"), c.balance);
    EXPECT_EQ(s.w.store().getInt("MySelected_Item"), 0);
    EXPECT_FALSE(s.popup->activeSelf()) << "nothing to announce";
    EXPECT_TRUE(log.contains("nothing unlocked"));
    EXPECT_EQ(s.states(), "SLL");
  }
}

// The unlock button and the new-item badge must agree in each case. A balance equal to the price
// is enough. With all three items owned, entry 4 exists and 1000 coins would cover it, yet nothing
// is buyable.
TEST(ItemShop, TheUnlockButtonCountsTheLastLockedItemAsBuyable) {
  struct Case {
    int owned;
    int balance;
    bool buyable;
  };
  // Three items, prices 10, 20 for the second and third.
  for (const Case& c : {Case{1, 10, true}, Case{1, 9, false}, Case{2, 20, true}, Case{2, 19, false},
                        Case{3, 1000, false}}) {
    ShopScreen s(3, {0, 0, 10, 20, 30}, c.balance);
    for (int i = 0; i < c.owned; ++i) s.own(i);
    s.w.store().setInt("Total_UnlockedItems", c.owned);
    s.lm().EnableInventory();
    EXPECT_EQ(s.unlock->interactable, c.buyable) << c.owned << " owned, balance " << c.balance;
    EXPECT_EQ(s.badge->activeSelf(), c.buyable) << c.owned << " owned, balance " << c.balance;
  }
  // Buying the last item leaves nothing to buy.
  ShopScreen s(2, {0, 0, 10}, 10);
  EXPECT_TRUE(s.unlock->interactable);
  s.lm().UnlockRandom();
  EXPECT_EQ(s.w.store().getInt("Unlocked_Item1"), 1);
  EXPECT_FALSE(s.unlock->interactable);
  EXPECT_FALSE(s.badge->activeSelf());
}

// Unlike a purchase refused for lack of money, which leaves the popup hidden, a press with nothing
// left to unlock still shows it.
TEST(ItemShop, WithEveryItemOwnedAPressChangesNoKeyAndShowsThePopup) {
  ShopScreen s(2, {0, 0, 10}, 50);
  s.own(1);
  s.w.store().setInt("Total_UnlockedItems", 2);
  s.lm().UnlockRandom();
  EXPECT_EQ(s.w.store().getInt("MyBalance"), 50);
  EXPECT_EQ(s.w.store().getInt("Total_UnlockedItems"), 2);
  EXPECT_TRUE(s.popup->activeSelf());
}

// Going back from 0 reaches 2, the last of three, and going on from there returns to 0. Items 1
// and 2 are locked, so paging does not stop at locked items.
TEST(ItemShop, PagingTheCursorWraps) {
  ShopScreen s(3, {0, 0, 10, 20}, 0);
  s.lm().Previous("Inventory");
  EXPECT_EQ(s.lm().MySelected_Item, 2);
  s.lm().Next("Inventory");
  EXPECT_EQ(s.lm().MySelected_Item, 0);
}

// Each case gets a fresh context and the same starting keys, then opens both screens. Locking all
// spares entry 0. A limit of 2 adds entries 0 and 1 and leaves entry 3 alone, giving "11010". A
// limit above the five entries, no switch, or two switches together change nothing beyond the
// usual start.
TEST(UnlockSwitches, OneSwitchAtATimeActsOnEveryScreenEntry) {
  struct Case {
    const char* name;
    bool unlockAll, lockAll, limited;
    int count;
    const char* items;   // owned items after the shop entry
    const char* levels;  // unlocked levels after the level-selection entry
  };
  // The store starts with item 3 and level 3 unlocked.
  for (const Case& c : {
           Case{"unlock all", true, false, false, 0, "11111", "11111"},
           Case{"lock all", false, true, false, 0, "10000", "10000"},
           Case{"first two", false, false, true, 2, "11010", "11010"},
           Case{"more than there are", false, false, true, 6, "10010", "10010"},
           Case{"none", false, false, false, 3, "10010", "10010"},
           Case{"two at once", true, true, false, 0, "10010", "10010"},
       }) {
    ShellContext w;
    // Item 0 is stored as owned here but level 0 is not, so the leading '1' expected for the
    // levels has to come from opening the level selection.
    w.store().setInt("Unlocked_Item0", 1);
    w.store().setInt("Unlocked_Item3", 1);
    w.store().setInt("Total_UnlockedItems", 2);
    w.store().setInt("Unlocked_Level3", 1);
    std::vector<Ref<Button>> items, levels;
    for (int i = 0; i < 5; ++i) {
      items.emplace_back(&w.add<Button>("Item"));
      levels.emplace_back(&w.add<Button>("Level"));
    }
    LevelManager& lm = w.controller([&](LevelManager& m) {
      m.ItemButton = items;
      m.LevelButton = levels;
      m.Level_Tray = {Ref<GameObject>(&w.hidden("Tray"))};
      m.UnlockAll_Items = m.UnlockAll_Levels = c.unlockAll;
      m.LockAll_Items = m.LockAll_Levels = c.lockAll;
      m.Unlock_LimitedItems = m.Unlock_LimitedLevels = c.limited;
      m.ItemsToUnlock = m.LevelsToUnlock = c.count;
    });
    lm.EnableInventory();
    lm.EnableLevelSelection();
    std::string ownedItems, unlockedLevels;
    int count = 0;
    for (int i = 0; i < 5; ++i) {
      const bool item = w.store().getInt("Unlocked_Item" + std::to_string(i)) == 1;
      count += item;
      ownedItems += item ? '1' : '0';
      unlockedLevels += w.store().getInt("Unlocked_Level" + std::to_string(i)) == 1 ? '1' : '0';
    }
    EXPECT_EQ(ownedItems, c.items) << c.name;
    EXPECT_EQ(unlockedLevels, c.levels) << c.name;
    // The stored total starts at 2, so unlocking all must raise it to 5 and locking all must lower
    // it to 1.
    EXPECT_EQ(lm.Total_UnlockedItems, count) << c.name << ": the count follows the owned items";
  }
}
