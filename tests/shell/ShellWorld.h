/*
 * Lets a test run a LevelManager on its own engine, with no scene file. Constructing a ShellWorld
 * clears the shared records first; controller() then creates the manager on an inactive object,
 * lets the test fill its fields and activates it. From there step and stepSeconds advance the
 * engine in fixed frames, and recorded counts the ad commands issued since construction.
 */
#pragma once

// A controller built in code with the panels a test names, on an engine with an in-memory store and
// null backends. Process-wide records are reset so tests do not leak into each other.

#include "gameplay/CheckPointController.h"
#include "gameplay/GameManager.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Level_Settings.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Ui.h"
#include "services/AdCommands.h"
#include "services/AnalyticsReporter.h"
#include "shell/LevelManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

// Seconds per frame, so 50 frames make one second.
constexpr float kFrame = 0.02f;

struct ShellWorld {
  engine::Engine eng;
  LevelManager* lm = nullptr;

  ShellWorld() {
    engine::Log::setEcho(false);
    auto& records = Game_Manager::Instance();
    records.IsPopup = false;
    records.Is_Story = false;
    records.Instructions.clear();
    GameManager::Instance().materialsToApply.clear();
    AdCommands::clearRecorded();
    AdCommands::setRewardedVideoProvider(nullptr);
    AnalyticsReporter::clearReports();
  }
  // The provider is held as a pointer and may belong to the test, so it is dropped before it can
  // dangle.
  ~ShellWorld() { AdCommands::setRewardedVideoProvider(nullptr); }

  engine::KeyValueStore& store() { return eng.store(); }

  engine::GameObject& object(const std::string& name, bool active = false,
                             engine::Transform* parent = nullptr) {
    engine::GameObject& g = eng.createObject(name, parent);
    g.setActive(active);
    return g;
  }
  std::vector<engine::Ref<engine::GameObject>> objects(const std::string& prefix, int count,
                                                       bool active = false) {
    std::vector<engine::Ref<engine::GameObject>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(&object(prefix + std::to_string(i), active));
    return out;
  }
  // Unlike object(), this starts active by default.
  template <class T>
  T& widget(const std::string& name, bool active = true) {
    return object(name, active).addComponent<T>();
  }

  // The controller's creation steps run when `setup` has filled its fields, as a scene load would.
  LevelManager& controller(const std::function<void(LevelManager&)>& setup = {}) {
    engine::GameObject& g = eng.createObject("Controller");
    g.setActive(false);
    lm = &g.addComponent<LevelManager>();
    if (setup) setup(*lm);
    g.setActive(true);
    return *lm;
  }

  void step(int frames = 1) { eng.stepFrames(frames, kFrame); }
  // Adding 0.5 before the cast rounds to the nearest frame, so a quotient just under 15 for 0.3 s
  // still gives 15 frames.
  void stepSeconds(float s) { eng.stepFrames(static_cast<int>(s / kFrame + 0.5f), kFrame); }

  static size_t recorded(const std::string& command) {
    size_t n = 0;
    for (const auto& c : AdCommands::recorded()) n += c == command ? 1 : 0;
    return n;
  }
};

// An empty reference counts as not shown. Inactive parents are not considered.
inline bool shown(const engine::Ref<engine::GameObject>& g) { return g && g->activeSelf(); }

}  // namespace shell_test
