/*
 * Turns text commands into ad calls and handles the outcome of a rewarded video. Ad_Handler either
 * calls the ad network at once or schedules Banner_Ad or Interstitial_Ad by name with a delay. A
 * finished video leads to RewardSuccess, which resets the attempts and continues the game, or to
 * RewardFail, which opens a panel. The network and the video provider may each be absent, and the
 * ad call is then skipped.
 */
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "services/AdCommands.h"
#include "services/AnalyticsReporter.h"
#include "services/MobAdsNetwork.h"
#include "shell/LevelManager.h"

void LevelManager::Ad_Handler(std::string Call) {
  engine::Log::write("Ad command: " + Call);
  if (Call == "initialize") {
    // Consent is stored first, so it is on record even when there is no network instance to start.
    progress::ConsentSet.set(engine().store(), 1);
    if (MobAdsNetwork* ads = MobAdsNetwork::instance()) ads->InitializeAds();
  } else if (Call == "HideBanner") {
    // Gameplay, the settings, exit and privacy panels and the respawn all send this: the banner
    // must leave the play field.
    if (MobAdsNetwork* ads = MobAdsNetwork::instance()) ads->HideBanner();
  } else if (Call == "ShowBanner") {
    invoke("Banner_Ad", 0.5f);
  } else if (Call == "EnterGamePlay" || Call == "EnterMenu") {
    invoke("Interstitial_Ad", 2);
  } else if (Call == "Success" || Call == "Failure" || Call == "Draw") {
    // Runs at once, unlike the two entry commands above, which schedule it with a delay of 2.
    Interstitial_Ad();
  } else if (Call == "AdPopup") {
    EnableObject(Panel_WatchAd);
  } else if (Call == "ShowRewardedAd") {
    DisableObject(Panel_WatchAd);
    if (RewardedVideoProvider* provider = AdCommands::rewardedVideoProvider()) {
      // The controller may be gone with its scene by the time the video ends.
      engine::Ref<LevelManager> self(this);
      provider->ShowRewardedAd(
          [self] {
            if (LevelManager* lm = self.get()) lm->RewardSuccess();
          },
          [self] {
            if (LevelManager* lm = self.get()) lm->RewardFail();
          });
    }
  }
}

void LevelManager::RewardSuccess() {
  AnalyticsReporter::EventReportAds(analyticsScenes::GamePlay, analyticsAdsEvents::RewardGiven);
  // AttemptStatus shows the whole Star list only when Attempt is zero or less, so the reset must
  // come first.
  Attempt = 0;
  AttemptStatus();
  startRoutine(ContinueWithDelay(), "ContinueWithDelay");
}

void LevelManager::RewardFail() { EnableObject(Panel_NoAd_Available); }

void LevelManager::Banner_Ad() {
  engine::Log::write("Ad action: Banner_Ad");
  if (MobAdsNetwork* ads = MobAdsNetwork::instance()) ads->showBanner();
}

void LevelManager::Interstitial_Ad() {
  engine::Log::write("Ad action: Interstitial_Ad");
  if (MobAdsNetwork* ads = MobAdsNetwork::instance()) ads->ShowInterstitial();
}
