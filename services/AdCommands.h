#pragma once

#include "services/RewardedVideoProvider.h"

// Process-wide seam between the controller's ad commands and whatever shows the ads. The live ad
// manager (MobAdsNetwork) is the rewarded-video provider while it exists; tests may put their own.
class AdCommands {
 public:
  // The provider asked for rewarded videos; nullptr (the default) means none: neither action runs.
  static void setRewardedVideoProvider(RewardedVideoProvider* provider);
  static RewardedVideoProvider* rewardedVideoProvider();
};
