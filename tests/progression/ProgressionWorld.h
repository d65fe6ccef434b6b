#pragma once

// A scene loaded from JSON on an engine whose build list has five small scenes, so screens that
// load scenes by index can be followed.

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "services/AdCommands.h"
#include "tests/support/SceneTestContext.h"

#include <functional>
#include <string>
#include <utility>

namespace progression_test {

constexpr float kFrame = 0.02f;

inline engine::EngineOptions fiveScenes() {
  engine::EngineOptions o;
  const auto dir = tiderun::test::SceneTestContext::fixtureDirectory() / "scenes";
  for (int i = 0; i < 5; ++i)
    o.buildList.push_back((dir / (i % 2 ? "second.json" : "first.json")).string());
  o.asyncLoadFrames = 2;
  return o;
}

// A rewarded video whose outcome the test decides: success, failure, or neither (closed early).
class ScriptedVideo : public RewardedVideoProvider {
 public:
  void ShowRewardedAd(std::function<void()> success, std::function<void()> failure) override {
    ++requests;
    m_success = std::move(success);
    m_failure = std::move(failure);
  }
  void succeed() { std::exchange(m_success, nullptr)(); }
  void fail() { std::exchange(m_failure, nullptr)(); }
  int requests = 0;

 private:
  std::function<void()> m_success, m_failure;
};

struct World {
  tiderun::test::SceneTestContext ctx{tiderun::test::SceneTestContext::contentDirectory(),
                                      fiveScenes()};
  engine::Engine& eng() { return ctx.engine(); }
  void step(int frames = 1) { ctx.step(frames, kFrame); }
  void stepSeconds(float s) { step(static_cast<int>(s / kFrame + 0.5f)); }
  engine::GameObject* at(const std::string& path) const { return ctx.object(path); }
  bool shown(const std::string& path) const {
    engine::GameObject* g = at(path);
    return g && g->activeSelf();
  }
};

}  // namespace progression_test
