#pragma once

#include "platform/core/ProcessRecords.h"

#include <string>

// Game flags shared by every scene; lives for the whole process.
class Game_Manager {
 public:
  // The single record, created on first use. Game thread only.
  static Game_Manager& Instance() {
    static Game_Manager* instance = [] {
      engine::ProcessRecords::add("Game_Manager", [] { Instance() = Game_Manager(); });
      return new Game_Manager();  // lives for the whole process
    }();
    return *instance;
  }

  bool is_TimeBased = false;
  // A panel covers the play field: countdown, timer, hazards and obstacles stand still.
  bool IsPopup = false;
  bool IsTutorial = false;
  bool Is_Story = false;
  bool Is_PlayedBefore = false;
  int Gameplay_Count = 0;
  int Knife_Price = 0;
  float Level_Time = 0;
  std::string Instructions;
  int Total_Items = 0;

 private:
  Game_Manager() = default;
};
