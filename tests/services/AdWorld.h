#pragma once

// An engine with the simulated ad SDK installed and an ad manager built in code. The network
// answers every request (fill 1, no failures, no frequency cap) after half a second unless a test
// says otherwise.

#include "platform/ads/AdOverlay.h"
#include "platform/ads/SimulatedAdSdk.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "services/MobAdsNetwork.h"
#include "tests/support/SceneTestContext.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace services_test {

constexpr float kFrame = tiderun::test::SceneTestContext::kFrame;

inline engine::AdNetworkSettings reliableNetwork() {
  engine::AdNetworkSettings s;
  s.fillRate = 1;
  s.loadFailureRate = 0;
  s.showFailureRate = 0;
  s.loadLatencySeconds = 0.5f;
  s.rewardedSeconds = 3;
  s.interstitialCap = {0, 0};  // no frequency cap unless a test is about it
  return s;
}

struct AdWorld {
  tiderun::test::SceneTestContext ctx;
  std::unique_ptr<engine::SimulatedAdSdk> sdk;  // goes before the engine

  explicit AdWorld(engine::AdNetworkSettings settings = reliableNetwork()) {
    sdk = std::make_unique<engine::SimulatedAdSdk>(ctx.engine(), settings, 7);
    engine::AdSdk::install(sdk.get());
  }

  engine::Engine& eng() { return ctx.engine(); }
  engine::KeyValueStore& store() { return eng().store(); }
  void setOnline(bool online) {
    eng().device().setReachability(online ? engine::Device::Reachability::ViaLocalNetwork
                                          : engine::Device::Reachability::NotReachable);
  }
  void step(int frames = 1) { eng().stepFrames(frames, kFrame); }
  void stepSeconds(float s) { eng().stepFrames(static_cast<int>(s / kFrame + 0.5f), kFrame); }

  // The manager's fields are set before its creation steps run, as a scene load would.
  MobAdsNetwork& manager(const std::function<void(MobAdsNetwork&)>& setup = {},
                         const std::string& name = "Ads") {
    engine::GameObject& g = eng().createObject(name);
    g.setActive(false);
    auto& m = g.addComponent<MobAdsNetwork>();
    m.InterstitialIds = {"inter-0", "inter-1", "inter-2"};
    m.BannerID = "banner-top";
    m.RewardedVideoId = "rewarded-0";
    m.PackageName = "com.tiderun.game";
    if (setup) setup(m);
    g.setActive(true);
    return m;
  }

  // Accepted consent, initialised, and every first load answered.
  MobAdsNetwork& initialised(const std::function<void(MobAdsNetwork&)>& setup = {}) {
    store().setInt("ConsentSet", 1);
    MobAdsNetwork& m = manager(setup);
    m.InitializeAds();
    stepSeconds(sdk->settings().loadLatencySeconds * 2 + 0.1f);
    return m;
  }

  engine::AdOverlay& overlay() { return sdk->network().overlay(); }
  engine::GameObject* overlayPart(const std::string& name) {
    return ctx.object("AdOverlay/" + name);
  }
  bool shown(const std::string& part) {
    engine::GameObject* g = overlayPart(part);
    return g && g->activeInHierarchy();
  }

  // Unit ids of the loads of one format, in order.
  std::vector<std::string> loadsOf(const std::string& format) const {
    std::vector<std::string> ids;
    for (const auto& l : sdk->loads()) {
      if (l.format == format) ids.push_back(l.unitId);
    }
    return ids;
  }
};

}  // namespace services_test
