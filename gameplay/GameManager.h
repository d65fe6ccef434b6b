#pragma once

#include "platform/core/Asset.h"

#include <memory>
#include <vector>

// Ball materials chosen on the skin screen; lives for the whole process.
class GameManager {
 public:
  static GameManager& Instance();

  std::vector<std::shared_ptr<engine::Material>> materialsToApply;

 private:
  GameManager() = default;
};
