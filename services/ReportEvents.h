#pragma once

#include "platform/core/Component.h"

// The analytics reports as operations for scene buttons; gameplay reports carry levelNo.
class ReportEvents : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<ReportEvents>& t);

  int levelNo = 0;

  void PlayClicked();
  void LevelClicked(int levelNoSelected);
  void PauseClicked();
  void ResumeClicked();
  void Levelfailed();
  void LevelCleared();
  void GameplayStarted();
  void GameQuited();
};
