/*
 * Ties each component class of services/ to the name scene files use for it. The strings are that
 * contract: a class can be renamed freely, but changing a string leaves scenes that use the old
 * one without a match.
 */
#include "services/ServicesTypes.h"

#include "platform/core/TypeInfo.h"
#include "services/AdsCallingScript.h"
#include "services/MobAdsNetwork.h"
#include "services/ReportEvents.h"
#include "services/RewardedVideo.h"
#include "services/ScaleIcons.h"
#include "services/ServerIconAD.h"
#include "services/TSIconAds.h"

void registerServicesTypes() {
  engine::registerComponent<MobAdsNetwork>("MobAdsNetwork");
  engine::registerComponent<RewardedVideo>("RewardedVideo");
  engine::registerComponent<AdsCallingScript>("AdsCallingScript");
  engine::registerComponent<ReportEvents>("ReportEvents");
  engine::registerComponent<ServerIconAD>("ServerIconAD");
  engine::registerComponent<TSIconAds>("TSIconAds");
  engine::registerComponent<ScaleIcons>("ScaleIcons");
}
