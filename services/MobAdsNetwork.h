#pragma once

#include "platform/ads/AdSdk.h"
#include "platform/core/Component.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Routine.h"
#include "services/AdCommands.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The banner state last asked for.
enum class BannerStatus : int { Show = 0, Hide = 1 };

// The one ad manager of the process: initialises the ad SDK once the player has accepted the
// privacy policy, passes the player's consent on, keeps a banner along the top, rotates
// interstitials over a list of unit ids and shows rewarded videos. The SDK answers on its own
// thread; every answer is handed to the game thread before it touches anything here.
class MobAdsNetwork : public engine::Component, public RewardedVideoProvider {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<MobAdsNetwork>& t);

  // The sample ids test ads are served on: placeholders that the build's own ids from
  // content/settings.json replace at creation, unless the scene named ids of its own.
  static constexpr const char* kSampleBannerId = "sample-banner-unit";
  static constexpr const char* kSampleRewardedId = "sample-rewarded-unit";
  static constexpr const char* kSampleInterstitialId = "sample-interstitial-unit";

  BannerStatus statusOfBanner = BannerStatus::Show;
  std::string BannerID = kSampleBannerId;
  std::string RewardedVideoId = kSampleRewardedId;
  std::string PackageName;
  std::vector<std::string> InterstitialIds{kSampleInterstitialId};
  int interstitialCounter = -1;
  bool initialized = false;
  bool initializedCalled = false;
  bool bannerUsed = true;
  bool intersitialUsed = true;
  bool rewardedAdUsed = true;
  std::function<void()> successAction;
  std::function<void()> failAction;

  // The live manager, or nullptr.
  static MobAdsNetwork* instance();
  // The SDK objects of the live manager; one of each format at a time.
  static std::shared_ptr<engine::BannerView> bannerView;
  static std::shared_ptr<engine::InterstitialAd> interstitial;
  static std::shared_ptr<engine::RewardedAd> rewardedAd;

  // The first manager stays for the whole process and takes the build's ad units; a later one
  // destroys its object at once.
  void onCreate() override;
  void onStart() override;
  // Runs the SDK's answers that have arrived.
  void onUpdate() override;
  void onDestroy() override;

  void InitializeAds();
  engine::AdRequest CreateAdRequest();
  void loadBanner();
  void showBanner();
  void HideBanner();
  void LoadInterstitial(int id);
  void LoadInterstitial();
  void ShowInterstitial();
  void CreateAndLoadRewardedAd();
  // At most one of the two actions runs, later or at once, on the game thread.
  void ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail) override;
  void RemoveRewardedEvents();
  void RateUs();

  // SDK event handlers (game thread).
  void HandleAdLoaded(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleAdFailedToLoad(engine::AdObject& sender, const engine::AdFailedToLoadEventArgs& args);
  void HandleAdOpened(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleAdClosed(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleAdLeftApplication(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleInterstitialLoaded(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleInterstitialFailedToLoad(engine::AdObject& sender,
                                      const engine::AdFailedToLoadEventArgs& args);
  void HandleInterstitialOpened(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleInterstitialClosed(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleInterstitialLeftApplication(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleRewardedAdLoaded(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleRewardedAdFailedToLoad(engine::AdObject& sender,
                                    const engine::AdFailedToLoadEventArgs& args);
  void HandleRewardedAdOpening(engine::AdObject& sender, const engine::AdEventArgs& args);
  void HandleRewardedAdFailedToShow(engine::AdObject& sender, const engine::AdErrorEventArgs& args);
  void HandleRewardedAdClosed(engine::AdObject& sender, const engine::AdEventArgs& args);
  void OnSuccess(engine::AdObject& sender, const engine::Reward& args);

  // The offline retry: at most one pending at a time.
  engine::Routine InitializeWithTimeDelay();

 private:
  // A handler connected to one event of one SDK object; live until unhooked.
  struct Hook {
    const engine::AdObject* owner;
    uint64_t token;
    std::function<void()> disconnect;
  };

  template <class Ad, class Base, class Args>
  void hook(std::vector<Hook>& hooks, const std::shared_ptr<Ad>& ad,
            engine::AdEvent<Args> Base::*event,
            void (MobAdsNetwork::*handler)(engine::AdObject&, const Args&));
  // Unhooks the handlers of `owner`, or all of them when it is nullptr.
  void unhook(std::vector<Hook>& hooks, const engine::AdObject* owner = nullptr);
  // Puts the build's ad units in place of the sample placeholders.
  void takeBuildIds();
  void initializationComplete();
  bool networkReachable() const;
  // Runs one of the stored actions once and forgets both: one outcome per request.
  void runRewardAction(bool success);

  std::shared_ptr<engine::MainThreadQueue> m_queue;
  std::vector<Hook> m_bannerHooks;
  std::vector<Hook> m_interstitialHooks;
  std::vector<Hook> m_rewardedHooks;
  std::vector<uint64_t> m_liveTokens;
  uint64_t m_nextToken = 0;
  bool m_noSdkLogged = false;
};
