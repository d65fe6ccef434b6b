#pragma once

// The controller built in code with the panels a test names, on the scene test context.

#include "gameplay/CheckPointController.h"
#include "gameplay/GameManager.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Level_Settings.h"
#include "platform/audio/Audio.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Ui.h"
#include "services/AdCommands.h"
#include "services/AnalyticsReporter.h"
#include "shell/LevelManager.h"
#include "tests/support/Recorders.h"
#include "tests/support/SceneTestContext.h"

#include <functional>
#include <string>
#include <vector>

namespace shell_test {

struct ShellContext : tiderun::test::SceneTestContext {
  LevelManager* lm = nullptr;

  // prefix0, prefix1, ... for the controller's lists.
  std::vector<engine::Ref<engine::GameObject>> objects(const std::string& prefix, int count,
                                                       bool active = false) {
    std::vector<engine::Ref<engine::GameObject>> out;
    for (int i = 0; i < count; ++i) {
      engine::GameObject& g = add(prefix + std::to_string(i));
      g.setActive(active);
      out.emplace_back(&g);
    }
    return out;
  }

  // The controller's creation steps run when `setup` has filled its fields, as a scene load would.
  LevelManager& controller(const std::function<void(LevelManager&)>& setup = {}) {
    engine::GameObject& g = hidden("Controller");
    lm = &g.addComponent<LevelManager>();
    if (setup) setup(*lm);
    g.setActive(true);
    return *lm;
  }

  // How often the controller issued `command` since the context started.
  static size_t recorded(const std::string& command) {
    size_t n = 0;
    for (const auto& c : tiderun::test::adCommands()) n += c == command ? 1 : 0;
    return n;
  }
};

}  // namespace shell_test
