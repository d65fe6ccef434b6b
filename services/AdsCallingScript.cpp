/*
 * Hands the panel's button presses to the live ad manager and does nothing when there is none.
 * Only the rewarded video reports back: its two callbacks end in RewardSuccessfull or
 * RewardFailed, which raise a count and write it to a label if the scene gave one.
 */
#include "services/AdsCallingScript.h"

#include "platform/ui/Ui.h"
#include "services/MobAdsNetwork.h"

#include <string>

void AdsCallingScript::bindType(engine::TypeBuilder<AdsCallingScript>& t) {
  using A = AdsCallingScript;
  t.field("success", &A::success);
  t.field("fails", &A::fails);
  t.field("successCount", &A::successCount);
  t.field("failCOunt", &A::failCOunt);
  t.op("InitializeAds", &A::InitializeAds);
  t.op("ShowIntersitial", &A::ShowIntersitial);
  t.op("ShowBanner", &A::ShowBanner);
  t.op("HideBanner", &A::HideBanner);
  t.op("ShowRewardedAd", &A::ShowRewardedAd);
  t.op("RewardSuccessfull", &A::RewardSuccessfull);
  t.op("RewardFailed", &A::RewardFailed);
}

void AdsCallingScript::InitializeAds() {
  MobAdsNetwork* ads = MobAdsNetwork::instance();
  if (!ads) return;
  ads->InitializeAds();
  if (successCount) successCount->text = "0";
  if (failCOunt) failCOunt->text = "0";
}

void AdsCallingScript::ShowIntersitial() {
  if (MobAdsNetwork* ads = MobAdsNetwork::instance()) ads->ShowInterstitial();
}

void AdsCallingScript::ShowBanner() {
  if (MobAdsNetwork* ads = MobAdsNetwork::instance()) ads->showBanner();
}

void AdsCallingScript::HideBanner() {
  if (MobAdsNetwork* ads = MobAdsNetwork::instance()) ads->HideBanner();
}

void AdsCallingScript::ShowRewardedAd() {
  MobAdsNetwork* ads = MobAdsNetwork::instance();
  // With no manager neither callback runs, so neither count moves.
  if (!ads) return;
  // The panel may be gone by the time the video ends.
  engine::Ref<AdsCallingScript> self(this);
  // The failure callback can run before this call returns: the manager calls it at once when no
  // video is loaded.
  ads->ShowRewardedAd(
      [self] {
        if (AdsCallingScript* p = self.get()) p->RewardSuccessfull();
      },
      [self] {
        if (AdsCallingScript* p = self.get()) p->RewardFailed();
      });
}

void AdsCallingScript::RewardSuccessfull() {
  ++success;
  if (successCount) successCount->text = std::to_string(success);
}

void AdsCallingScript::RewardFailed() {
  ++fails;
  if (failCOunt) failCOunt->text = std::to_string(fails);
}
