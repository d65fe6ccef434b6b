/*
 * Takes one static ad object from request to reward: onStart schedules the load,
 * CreateAndLoadRewardedAd builds the object, wires its events and asks for the ad, and
 * ShowRewardedAd plays it if it has arrived. The ad and its ids are static, so a button bound to
 * one instance can show the ad another instance made. The handlers are static as well and use no
 * instance: the only program state they read is one atomic.
 */
#include "services/RewardedVideo.h"

#include "platform/core/Log.h"
#include "platform/core/ProcessRecords.h"

#include <atomic>

std::string RewardedVideo::NetworkRewardedVideoID = "sample-rewarded-unit";
std::string RewardedVideo::RewardedInterstitialFinal;
std::string RewardedVideo::adUnitId;
std::shared_ptr<engine::RewardedAd> RewardedVideo::rewardedAd;
bool RewardedVideo::FirstTimeFlag = false;

namespace {
// The screen of the instance that made the video; read on the SDK's thread.
std::atomic<int> g_creatorScene{-1};
// The initialiser runs for its side effect: it registers ResetProcessState while the program's
// statics are being set up.
const bool kRewardedVideoRecord =
    engine::ProcessRecords::add("RewardedVideo", &RewardedVideo::ResetProcessState);
}  // namespace

void RewardedVideo::bindType(engine::TypeBuilder<RewardedVideo>& t) {
  // The names are listed in the order of the enumerators, 0 to 3.
  t.enumField("activeScene", &RewardedVideo::activeScene,
              {"MainMenu", "Selection", "Level", "Gameplay"});
  t.op("CreateAndLoadRewardedAd", &RewardedVideo::CreateAndLoadRewardedAd);
  t.op("ShowRewardedAd", &RewardedVideo::ShowRewardedAd);
}

void RewardedVideo::onStart() {
  if (FirstTimeFlag) return;
  // Set at once, not when the delayed load runs, so a second instance starting within that second
  // does not schedule another.
  FirstTimeFlag = true;
  // The id is copied here, so a change to NetworkRewardedVideoID after the first start no longer
  // reaches the ad.
  RewardedInterstitialFinal = NetworkRewardedVideoID;
  invoke("CreateAndLoadRewardedAd", 1);
}

void RewardedVideo::CreateAndLoadRewardedAd() {
  engine::AdSdk* sdk = engine::AdSdk::installed();
  if (!sdk) return;
  adUnitId = RewardedInterstitialFinal;
  rewardedAd = sdk->createRewardedAd(adUnitId);
  // Kept outside the instance because OnSuccess is static and has no activeScene of its own to
  // read.
  g_creatorScene = static_cast<int>(activeScene);
  // All handlers are connected before loadAd, so an answer that comes back quickly still finds
  // them.
  rewardedAd->OnAdLoaded.connect(&RewardedVideo::HandleRewardedAdLoaded);
  rewardedAd->OnAdFailedToLoad.connect(&RewardedVideo::HandleRewardedAdFailedToLoad);
  rewardedAd->OnAdOpening.connect(&RewardedVideo::HandleRewardedAdOpening);
  rewardedAd->OnAdFailedToShow.connect(&RewardedVideo::HandleRewardedAdFailedToShow);
  rewardedAd->OnUserEarnedReward.connect(&RewardedVideo::OnSuccess);
  rewardedAd->OnAdClosed.connect(&RewardedVideo::HandleRewardedAdClosed);
  rewardedAd->loadAd(engine::AdRequestBuilder().addKeyword("game").build());
}

void RewardedVideo::ShowRewardedAd() {
  if (rewardedAd && rewardedAd->isLoaded()) {
    rewardedAd->show();
  } else {
    engine::Log::write("Rewarded ad is not ready yet");
  }
}

void RewardedVideo::HandleRewardedAdLoaded(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("RewardedAdLoaded event received");
}

void RewardedVideo::HandleRewardedAdFailedToLoad(engine::AdObject&,
                                                 const engine::AdFailedToLoadEventArgs& args) {
  engine::Log::write("RewardedAdFailedToLoad event received with message: " + args.message);
}

void RewardedVideo::HandleRewardedAdOpening(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("RewardedAdOpening event received");
}

void RewardedVideo::HandleRewardedAdFailedToShow(engine::AdObject&,
                                                 const engine::AdErrorEventArgs& args) {
  engine::Log::write("RewardedAdFailedToShow event received with message: " + args.message);
}

void RewardedVideo::HandleRewardedAdClosed(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("RewardedAdClosed event received");
}

void RewardedVideo::OnSuccess(engine::AdObject&, const engine::Reward&) {
  // An instance set to Level stores 2 and logs "onSuccess: LS"; the reset value -1 falls through
  // to default and logs nothing.
  switch (g_creatorScene.load()) {
    case static_cast<int>(ActiveScene::MainMenu):
      engine::Log::write("onSuccess: MM");
      break;
    case static_cast<int>(ActiveScene::Selection):
      engine::Log::write("onSuccess: SS");
      break;
    case static_cast<int>(ActiveScene::Level):
      engine::Log::write("onSuccess: LS");
      break;
    case static_cast<int>(ActiveScene::Gameplay):
      engine::Log::write("onSuccess: GP");
      break;
    default:
      break;
  }
}

void RewardedVideo::ResetProcessState() {
  NetworkRewardedVideoID = "sample-rewarded-unit";
  RewardedInterstitialFinal.clear();
  adUnitId.clear();
  rewardedAd.reset();
  FirstTimeFlag = false;
  g_creatorScene = -1;
}
