/*
 * Registers the shell's component classes with the engine, each under its own class name.
 */
#include "shell/ShellTypes.h"

#include "platform/core/TypeInfo.h"
#include "shell/DeveloperSwitch.h"
#include "shell/LevelManager.h"

void registerShellTypes() {
  engine::registerComponent<LevelManager>("LevelManager");
  engine::registerComponent<DeveloperSwitch>("DeveloperSwitch");
}
