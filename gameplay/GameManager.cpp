/*
 * Creates the shared material list on first use and registers a callback that empties it.
 */
#include "gameplay/GameManager.h"

#include "platform/core/ProcessRecords.h"

GameManager& GameManager::Instance() {
  static GameManager* instance = [] {
    engine::ProcessRecords::add("GameManager", [] { Instance().materialsToApply.clear(); });
    return new GameManager();
  }();
  return *instance;
}
