#include "gameplay/Game_Manager.h"

Game_Manager& Game_Manager::Instance() {
  static Game_Manager* instance = new Game_Manager();  // lives for the whole process
  return *instance;
}
