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

  // A panel covers the play field: countdown, timer, hazards and obstacles stand still.
  bool IsPopup = false;
  bool Is_Story = false;     // the story panel has been shown in this run
  std::string Instructions;  // the instruction panel's text

 private:
  Game_Manager() = default;
};
