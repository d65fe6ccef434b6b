#include "shell/ShellTypes.h"

#include "platform/core/TypeInfo.h"
#include "shell/LevelManager.h"

void registerShellTypes() { engine::registerComponent<LevelManager>("LevelManager"); }
