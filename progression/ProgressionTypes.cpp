/*
 * Registers the progression layer's components with the engine, each under a text name, in one
 * call made by the program.
 */
#include "progression/ProgressionTypes.h"

#include "platform/core/TypeInfo.h"
#include "progression/BallUnlockController.h"
#include "progression/BallUnlockScript.h"
#include "progression/LeaderBoardManager.h"
#include "progression/SafeAreaDetection.h"
#include "progression/SafeAreaPanel.h"
#include "progression/Script_ModeSelection.h"

void registerProgressionTypes() {
  // Each string repeats its class name exactly; being text, it does not follow when a class is
  // renamed.
  engine::registerComponent<BallUnlockScript>("BallUnlockScript");
  engine::registerComponent<BallUnlockController>("BallUnlockController");
  engine::registerComponent<Script_ModeSelection>("Script_ModeSelection");
  engine::registerComponent<LeaderBoardManager>("LeaderBoardManager");
  engine::registerComponent<SafeAreaDetection>("SafeAreaDetection");
  engine::registerComponent<SafeAreaPanel>("SafeAreaPanel");
}
