#pragma once

#include "platform/ads/AdSdk.h"
#include "platform/core/Component.h"

#include <memory>
#include <string>

// A rewarded video that talks to the ad SDK on its own, without the ad manager: one video per
// process, loaded a second after the first instance starts. Watching it to the end only writes a
// log line naming the screen of the instance that made it.
class RewardedVideo : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<RewardedVideo>& t);

  enum class ActiveScene : int { MainMenu = 0, Selection = 1, Level = 2, Gameplay = 3 };

  // Shared by every instance.
  static std::string NetworkRewardedVideoID;
  static std::string RewardedInterstitialFinal;
  static std::string adUnitId;
  static std::shared_ptr<engine::RewardedAd> rewardedAd;
  static bool FirstTimeFlag;

  ActiveScene activeScene = ActiveScene::MainMenu;

  void onStart() override;

  void CreateAndLoadRewardedAd();
  void ShowRewardedAd();

  // SDK event handlers. They run on the SDK's thread and only write the log, so they need no hand
  // over to the game thread; OnSuccess names the screen its video was made on.
  static void HandleRewardedAdLoaded(engine::AdObject& sender, const engine::AdEventArgs& args);
  static void HandleRewardedAdFailedToLoad(engine::AdObject& sender,
                                           const engine::AdFailedToLoadEventArgs& args);
  static void HandleRewardedAdOpening(engine::AdObject& sender, const engine::AdEventArgs& args);
  static void HandleRewardedAdFailedToShow(engine::AdObject& sender,
                                           const engine::AdErrorEventArgs& args);
  static void HandleRewardedAdClosed(engine::AdObject& sender, const engine::AdEventArgs& args);
  static void OnSuccess(engine::AdObject& sender, const engine::Reward& args);

  // Back to the state of a fresh process (tests).
  static void ResetProcessState();
};
