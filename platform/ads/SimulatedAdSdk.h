#pragma once

#include "platform/ads/AdNetworkSettings.h"
#include "platform/ads/AdSdk.h"
#include "platform/ads/SimulatedAdNetwork.h"

#include <cstdint>
#include <memory>

namespace engine {

class Engine;

// The ad SDK of this game's desktop build: behaves like a phone's SDK (latency, no fill, failures,
// events from a worker thread) against a simulated network, and shows its ads as an overlay drawn
// by the engine. Make it after the engine and let it go before the engine does.
class SimulatedAdSdk : public AdSdk {
 public:
  SimulatedAdSdk(Engine& engine, AdNetworkSettings settings, uint64_t seed);
  ~SimulatedAdSdk() override;

  void initialize(std::function<void(const InitializationStatus&)> onComplete) override;
  void setAppPauseOnBackground(bool pause) override;
  void setRestrictDataCollection(bool restrict) override;
  void setHasUserConsent(bool consent) override;
  void setConsentMetadata(bool consent) override;
  void setConsentRequired(bool required) override;
  void setConsentString(std::string consent) override;
  std::shared_ptr<BannerView> createBannerView(std::string unitId, AdSize size,
                                               AdPosition position) override;
  std::shared_ptr<InterstitialAd> createInterstitialAd(std::string unitId) override;
  std::shared_ptr<RewardedAd> createRewardedAd(std::string unitId) override;

  // What tests and scripts look at.
  SimulatedAdNetwork& network() { return *m_network; }
  AdNetworkSettings& settings() { return m_network->settings(); }
  const std::vector<AdLoadRecord>& loads() const { return m_network->loads; }
  int initializeCalls() const { return m_network->initializeCalls; }
  const MediationConsent& consent() const { return m_network->consent; }
  bool appPauseOnBackground() const { return m_network->pauseOnBackground; }

 private:
  struct BannerList;
  std::shared_ptr<SimulatedAdNetwork> m_network;
  std::shared_ptr<BannerList> m_banners;
};

}  // namespace engine
