// The item shop: viewing and selecting items, the random unlock bought with coins, the unlock
// button's state.
#include "gameplay/ProgressKeys.h"
#include "gameplay/Wallet.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"
#include "shell/LevelManagerInternal.h"

#include <string>

using shell_detail::buttonChild;

namespace {
// The sign is tested before the cast, since -1 as a size_t would turn into a huge number.
bool inRange(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }
}  // namespace

// One of the button's first three children is left showing: 0 when the item is not owned, 1 when
// it is owned and selected, 2 when it is owned but not selected. isSelection has no effect on an
// item that is not owned.
void LevelManager::itemMarkers(engine::Button& button, bool owned, bool isSelection) {
  if (owned) {
    DisableObject(buttonChild(button, 0));
    if (isSelection) {
      EnableObject(buttonChild(button, 1));
      DisableObject(buttonChild(button, 2));
    } else {
      DisableObject(buttonChild(button, 1));
      EnableObject(buttonChild(button, 2));
    }
  } else {
    EnableObject(buttonChild(button, 0));
    DisableObject(buttonChild(button, 1));
    DisableObject(buttonChild(button, 2));
  }
}

// Shows one item: its tray alone among the trays, and the state of its button. The tray appears
// whether or not the item is owned. Other buttons keep their markers, so a change of selection
// also needs Inventory_Status.
void LevelManager::SelectedItem_Status(int Inventory_index) {
  auto& store = engine().store();
  DisableObject(Inventory_Tray);
  if (inRange(Inventory_index, Inventory_Tray.size())) {
    EnableObject(Inventory_Tray[static_cast<size_t>(Inventory_index)]);
  } else {
    engine::Log::warning("LevelManager: Inventory_Tray has no tray " +
                         std::to_string(Inventory_index));
  }
  // Trays and buttons are separate lists that may differ in length, so each has its own check; an
  // index with a tray but no button still shows the tray.
  if (!inRange(Inventory_index, ItemButton.size())) {
    engine::Log::warning("LevelManager: ItemButton has no button " +
                         std::to_string(Inventory_index));
    return;
  }
  engine::Button* button = ItemButton[static_cast<size_t>(Inventory_index)].get();
  const bool owned = progress::Unlocked_Item.get(store, Inventory_index) == 1;
  if (owned) {
    if (button) button->interactable = true;
    const int selected = progress::MySelected_Item.get(store);
    if (!button) return;
    itemMarkers(*button, true, Inventory_index == selected);
  } else {
    if (button) button->interactable = false;
    if (!button) return;
    itemMarkers(*button, false, false);
  }
}

void LevelManager::Set_MySelected_Item(int item) {
  play_ClickSound();
  progress::MySelected_Item.set(engine().store(), item);
  SelectedItem_Status(progress::MySelected_Item.get(engine().store()));
  // The item view sets one button; the one selected before must lose its marker too.
  Inventory_Status();
}

void LevelManager::Inventory_Status() {
  auto& store = engine().store();
  const int selected = progress::MySelected_Item.get(store);
  for (size_t i = 0; i < ItemButton.size(); ++i) {
    engine::Button* button = ItemButton[i].get();
    // An empty slot is skipped without shifting the others, because i is also the item's index in
    // the store.
    if (!button) continue;
    const bool owned = progress::Unlocked_Item.get(store, i) == 1;
    button->interactable = owned;
    itemMarkers(*button, owned, static_cast<int>(i) == selected);
  }
  // A stored selection with no tray leaves the trays as they are, whereas SelectedItem_Status
  // hides them all first.
  if (inRange(selected, Inventory_Tray.size())) {
    DisableObject(Inventory_Tray);
    EnableObject(Inventory_Tray[static_cast<size_t>(selected)]);
  }
}

void LevelManager::UnlockRandom() {
  // A draw the balance cannot pay shows no popup: nothing was unlocked.
  if (unlockDraw()) EnableObject(ItemUnlocked_Popup);
  UnlockButton_Status();
}

// Draws a random item and, if it is locked, buys it. An item already owned leads to a scan for
// locked ones and a new draw by recursion, which goes on until a locked item comes up. False means
// that the price was missing or the balance too short.
bool LevelManager::unlockDraw() {
  auto& store = engine().store();
  const int N = static_cast<int>(ItemButton.size());
  RandomNumer = shell_detail::randomRange(0, N - 1);
  UnlockOnce = false;
  if (RandomNumer >= N) return true;  // no items at all
  if (progress::Unlocked_Item.get(store, RandomNumer) == 0) {
    // Check the price before granting: a short balance must not buy the item.
    const int count = Total_UnlockedItems + 1;
    if (!inRange(count, PriceList.size())) {
      engine::Log::warning("LevelManager: PriceList has no price for " + std::to_string(count) +
                           " items; nothing unlocked");
      return false;
    }
    MyBalance = Wallet(store).balance();
    const int price = PriceList[static_cast<size_t>(count)];
    if (MyBalance < price) {
      engine::Log::write("LevelManager: balance " + std::to_string(MyBalance) +
                         " is short of the price " + std::to_string(price) + "; nothing unlocked");
      return false;
    }
    // The ownership flag is stored before Set_MySelected_Item, which reads it back to set the
    // button's state and markers. The new count likewise precedes UpdatePriceList, which uses it
    // as an index.
    progress::Unlocked_Item.set(store, RandomNumer, 1);
    Total_UnlockedItems = count;
    progress::Total_UnlockedItems.set(store, Total_UnlockedItems);
    Purchase(price);
    UnlockedPopup(RandomNumer);
    Set_MySelected_Item(RandomNumer);
    UpdatePriceList();
  } else if (!UnlockOnce) {
    UnlockOnce = true;
    // The scan makes sure a locked item exists before drawing again; with every item owned the
    // recursion would never end.
    for (int i = 0; i < N; ++i) {
      if (progress::Unlocked_Item.get(store, i) == 0) {
        // A fresh draw until it lands on a locked item.
        if (!unlockDraw()) return false;
        break;
      }
    }
  }
  return true;
}

void LevelManager::Purchase(int _Price) {
  if (!Wallet(engine().store()).spend(_Price)) return;
  showBalance();
}

void LevelManager::UnlockedPopup(int index) {
  if (!UnlockedItem_Image) return;
  // A missing picture leaves the image as it was; unlockDraw has stored the purchase before it
  // calls this.
  if (!inRange(index, ItemUnlocked_Texture.size())) {
    engine::Log::warning("LevelManager: ItemUnlocked_Texture has no picture " +
                         std::to_string(index));
    return;
  }
  UnlockedItem_Image->sprite = ItemUnlocked_Texture[static_cast<size_t>(index)];
}

void LevelManager::UpdatePriceList() {
  // An empty list returns silently and an index past its end logs a warning; both leave ItemPrice
  // and its text unchanged.
  if (PriceList.empty()) return;
  if (!inRange(Total_UnlockedItems, PriceList.size())) {
    engine::Log::warning("LevelManager: PriceList has no entry " +
                         std::to_string(Total_UnlockedItems));
    return;
  }
  ItemPrice = PriceList[static_cast<size_t>(Total_UnlockedItems)];
  if (ItemPrice_Text) ItemPrice_Text->text = std::to_string(ItemPrice);
}

void LevelManager::UnlockButton_Status() {
  // Buyable: an item is left (the last one included) and the balance pays the price it would cost.
  const int next = Total_UnlockedItems + 1;
  MyBalance = Wallet(engine().store()).balance();
  // With five buttons and Total_UnlockedItems at 4, next is 5, so PriceList needs six entries for
  // the last item to be buyable. The range test must stand before the price comparison, which
  // indexes the list.
  const bool buyable = Total_UnlockedItems < static_cast<int>(ItemButton.size()) &&
                       inRange(next, PriceList.size()) &&
                       PriceList[static_cast<size_t>(next)] <= MyBalance;
  if (Unlock) Unlock->interactable = buyable;
  if (buyable) {
    EnableObject(NewItem_Notification);
  } else {
    DisableObject(NewItem_Notification);
  }
}
