#pragma once

#include "platform/core/Component.h"
#include "platform/core/Transform.h"
#include "platform/scene/Asset.h"

#include <memory>
#include <string>
#include <vector>

// Game flags shared by every scene; lives for the whole process.
class Game_Manager {
 public:
  // The single record, created on first use. Game thread only.
  static Game_Manager& Instance();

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

// Ball materials chosen on the skin screen; lives for the whole process.
class GameManager {
 public:
  static GameManager& Instance();

  std::vector<std::shared_ptr<engine::Material>> materialsToApply;

 private:
  GameManager() = default;
};

// Per-level settings, one on every level object.
class Level_Settings : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Level_Settings>& t);

  bool is_TimeBased = false;
  float Total_seconds = 59;
  float Total_minutes = 0;
  std::string Level_Instructions;
  engine::Ref<engine::Transform> BallPosition;
};

// Registration-only component: the first one created stays registered.
class MaterialList : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<MaterialList>& t);

  static MaterialList* Instance();
  void onCreate() override;
};
