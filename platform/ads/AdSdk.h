#pragma once

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdRequest.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

// Base of the three ad formats, so an event can name its sender.
class AdObject {
 public:
  virtual ~AdObject() = default;
  virtual const std::string& unitId() const = 0;
};

// A strip along one edge of the screen. Shown by default once loaded; show and hide only change
// whether it is on screen.
class BannerView : public AdObject {
 public:
  AdEvent<AdEventArgs> OnAdLoaded;
  AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdEventArgs> OnAdOpening;  // the player tapped it and its page opens
  AdEvent<AdEventArgs> OnAdClosed;   // the player came back from that page
  AdEvent<AdEventArgs> OnAdLeavingApplication;

  // Game thread, like every operation of the formats below.
  virtual void loadAd(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Takes it off the screen for good; no events after this.
  virtual void destroy() = 0;
};

// A full-screen ad shown between screens.
class InterstitialAd : public AdObject {
 public:
  AdEvent<AdEventArgs> OnAdLoaded;
  AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdEventArgs> OnAdOpening;
  AdEvent<AdEventArgs> OnAdClosed;
  AdEvent<AdEventArgs> OnAdLeavingApplication;

  virtual void loadAd(const AdRequest& request) = 0;
  virtual bool isLoaded() const = 0;
  virtual void show() = 0;
  virtual void destroy() = 0;
};

// A full-screen video that pays a reward when it is watched to the end.
class RewardedAd : public AdObject {
 public:
  AdEvent<AdEventArgs> OnAdLoaded;
  AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdEventArgs> OnAdOpening;
  AdEvent<AdErrorEventArgs> OnAdFailedToShow;
  AdEvent<Reward> OnUserEarnedReward;
  AdEvent<AdEventArgs> OnAdClosed;

  virtual void loadAd(const AdRequest& request) = 0;
  virtual bool isLoaded() const = 0;
  virtual void show() = 0;
};

// Readiness of each mediation partner after initialisation.
struct InitializationStatus {
  std::map<std::string, bool> adapters;
};

// The player's consent as the mediation partners are told it. Each partner has its own setting:
// one takes a restriction on data collection, one a has-consent flag, one a consent metadata flag,
// and one a consent-required flag with a consent string.
struct MediationConsent {
  bool restrictDataCollection = false;
  bool hasUserConsent = false;
  bool consentMetadata = false;
  bool consentRequired = false;
  std::string consentString;
};

// The mobile ad SDK. Everything here is called on the game thread; events come back on the SDK's
// worker thread (see AdEvent).
class AdSdk {
 public:
  virtual ~AdSdk() = default;

  // The callback runs once, on the SDK's worker thread, when initialisation has completed.
  virtual void initialize(std::function<void(const InitializationStatus&)> onComplete) = 0;
  // Whether the game is paused while a full-screen ad covers it.
  virtual void setAppPauseOnBackground(bool pause) = 0;

  virtual void setRestrictDataCollection(bool restrict) = 0;
  virtual void setHasUserConsent(bool consent) = 0;
  virtual void setConsentMetadata(bool consent) = 0;
  virtual void setConsentRequired(bool required) = 0;
  virtual void setConsentString(std::string consent) = 0;

  virtual std::shared_ptr<BannerView> createBannerView(std::string unitId, AdSize size,
                                                       AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> createInterstitialAd(std::string unitId) = 0;
  virtual std::shared_ptr<RewardedAd> createRewardedAd(std::string unitId) = 0;

  // The SDK of this run, or nullptr when the app has none (ads then never load).
  static AdSdk* installed();
  static void install(AdSdk* sdk);
};

}  // namespace engine
