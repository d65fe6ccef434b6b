// Level selection: lock badges and the selection marker of the level buttons, paging between the
// trays, choosing a level. The shop shares the refresh and the paging operations.
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"
#include "shell/LevelManagerInternal.h"

using shell_detail::buttonChild;

// The key is built from the object's name and the button's place in the list, so renaming or
// reordering buttons detaches them from their stored unlocks.
std::string LevelManager::unlockKey(const engine::Button& button, size_t i) {
  return progress::ButtonUnlocked.name(button.gameObject().name, i);
}

// Brings the buttons in line with the store and writes nothing back. Only a stored 1 counts as
// unlocked. The marker needs both an unlocked button and an index equal to CheckId, so a locked
// button never shows it, even when it is the chosen one.
void LevelManager::UnlockStatus(const ButtonList& CheckList, int CheckId) {
  auto& store = engine().store();
  for (size_t i = 0; i < CheckList.size(); ++i) {
    engine::Button* button = CheckList[i].get();
    if (!button) {
      engine::Log::warning("LevelManager: button " + std::to_string(i) +
                           " of a button list is missing");
      continue;
    }
    const int index = static_cast<int>(i);
    engine::GameObject* badge = buttonChild(*button, 0);
    engine::GameObject* marker = buttonChild(*button, 1);
    if (store.getInt(unlockKey(*button, i)) == 1) {
      button->interactable = true;
      DisableObject(badge);
      if (index == CheckId) {
        EnableObject(marker);
      } else {
        DisableObject(marker);
      }
    } else {
      button->interactable = false;
      EnableObject(badge);
      DisableObject(marker);
    }
  }
}

// Changes the store alone; the buttons look the same until UnlockStatus runs. The same holds for
// LockAll and UnlockLimited.
void LevelManager::UnlockAll(const ButtonList& CheckList) {
  for (size_t i = 0; i < CheckList.size(); ++i) {
    if (const engine::Button* b = CheckList[i].get()) engine().store().setInt(unlockKey(*b, i), 1);
  }
}

void LevelManager::LockAll(const ButtonList& CheckList) {
  for (size_t i = 0; i < CheckList.size(); ++i) {
    if (const engine::Button* b = CheckList[i].get()) engine().store().setInt(unlockKey(*b, i), 0);
  }
}

void LevelManager::UnlockLimited(const ButtonList& CheckList, int count) {
  // A count outside the list is refused, not clamped: with 10 buttons, 0 and 12 both change
  // nothing.
  if (count < 1 || static_cast<size_t>(count) > CheckList.size()) return;
  // A count of 3 opens indices 0 to 2. Later buttons keep their stored state, so this never locks
  // anything.
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    if (const engine::Button* b = CheckList[i].get()) engine().store().setInt(unlockKey(*b, i), 1);
  }
}

bool LevelManager::applyUnlockSwitches(const ButtonList& CheckList, bool unlockAll, bool lockAll,
                                       bool limited, int count) {
  // The flags add up as 0 or 1 each, so this demands exactly one of them; contradictory switches
  // such as unlock and lock together do nothing. The result tells only whether that condition
  // held.
  if (unlockAll + lockAll + limited != 1) return false;
  if (unlockAll) UnlockAll(CheckList);
  if (lockAll) LockAll(CheckList);
  if (limited) UnlockLimited(CheckList, count);
  return true;
}

// Moves the marker without touching locks or badges. All markers are cleared first, so at most one
// is left on.
void LevelManager::SelectedLevel_Status() {
  if (LevelButton.empty()) return;
  for (const auto& button : LevelButton) {
    if (button) DisableObject(buttonChild(*button, 1));
  }
  // Read from the store, not from the member, so a new choice must be stored before this is
  // called.
  const int selected = progress::MySelected_Level.get(engine().store());
  if (selected < 0 || static_cast<size_t>(selected) >= LevelButton.size()) {
    // More levels in play than buttons on the screen: no button carries the marker.
    return;
  }
  if (engine::Button* button = LevelButton[static_cast<size_t>(selected)].get()) {
    EnableObject(buttonChild(*button, 1));
  }
}

void LevelManager::Set_MySelected_Level(int level) {
  play_ClickSound();
  // The store comes first because SelectedLevel_Status below reads the choice from there.
  progress::MySelected_Level.set(engine().store(), level);
  MySelected_Level = level;
  SelectedLevel_Status();
}

void LevelManager::showTray(int index) {
  // All trays are hidden before the index is checked, so an index outside the list leaves none
  // visible.
  DisableObject(Level_Tray);
  if (index >= 0 && static_cast<size_t>(index) < Level_Tray.size()) {
    EnableObject(Level_Tray[static_cast<size_t>(index)]);
  } else {
    engine::Log::warning("LevelManager: Level_Tray has no tray " + std::to_string(index));
  }
}

// SceneName says which screen is paging. The name must match exactly; with another one only the
// click is played.
void LevelManager::Next(std::string SceneName) {
  play_ClickSound();
  if (SceneName == "LevelSelection") {
    ++LevelTray_index;
    if (LevelTray_index == static_cast<int>(Level_Tray.size()) - 1) {
      DisableObject(RightBtn);
    } else {
      EnableObject(LeftBtn);
    }
    progress::LevelTray_index.set(engine().store(), LevelTray_index);
    showTray(LevelTray_index);
    // The locks are refreshed for the whole button list, not just for the tray now showing.
    UnlockStatus(LevelButton, MySelected_Level);
  }
  if (SceneName == "Inventory") {
    ++MySelected_Item;
    // Items wrap around: with four trays, 3 is followed by 0.
    if (MySelected_Item >= static_cast<int>(Inventory_Tray.size())) MySelected_Item = 0;
    UnlockStatus(ItemButton, MySelected_Item);
  }
}

void LevelManager::Previous(std::string SceneName) {
  play_ClickSound();
  if (SceneName == "LevelSelection") {
    --LevelTray_index;
    if (LevelTray_index < 1) {
      DisableObject(LeftBtn);
    } else {
      EnableObject(RightBtn);
    }
    progress::LevelTray_index.set(engine().store(), LevelTray_index);
    showTray(LevelTray_index);
  }
  if (SceneName == "Inventory") {
    --MySelected_Item;
    // Wraps the other way: with four trays, going back from 0 gives 3.
    if (MySelected_Item < 0) MySelected_Item = static_cast<int>(Inventory_Tray.size()) - 1;
  }
}
