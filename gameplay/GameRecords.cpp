/*
 * Holds the process-wide records: two singletons built on first use and never deleted, so
 * references to them stay valid, and the slot for the first MaterialList created.
 */
#include "gameplay/GameRecords.h"

Game_Manager& Game_Manager::Instance() {
  static Game_Manager* instance = new Game_Manager();  // lives for the whole process
  return *instance;
}

GameManager& GameManager::Instance() {
  static GameManager* instance = new GameManager();
  return *instance;
}

namespace {
engine::Ref<MaterialList> g_materialList;
// Kept apart from the handle so that a later MaterialList cannot take the slot, whatever state the
// handle is in.
bool g_materialListRegistered = false;
}  // namespace

// Null until the first MaterialList has run onCreate.
MaterialList* MaterialList::Instance() { return g_materialList.get(); }

void MaterialList::onCreate() {
  // The first one stays registered for good, even after its scene is gone.
  if (g_materialListRegistered) return;
  g_materialListRegistered = true;
  g_materialList = this;
}

void Level_Settings::bindType([[maybe_unused]] engine::TypeBuilder<Level_Settings>& t) {
  t.field("is_TimeBased", &Level_Settings::is_TimeBased);
  t.field("Total_seconds", &Level_Settings::Total_seconds);
  t.field("Total_minutes", &Level_Settings::Total_minutes);
  t.field("Level_Instructions", &Level_Settings::Level_Instructions);
  t.field("BallPosition", &Level_Settings::BallPosition);
}

void MaterialList::bindType([[maybe_unused]] engine::TypeBuilder<MaterialList>& t) {}
