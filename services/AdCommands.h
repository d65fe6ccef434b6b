#pragma once

#include "services/RewardedVideoProvider.h"

#include <string>
#include <vector>

// Process-wide seam between the controller's ad commands and whatever shows the ads. The live ad
// manager (MobAdsNetwork) is the rewarded-video provider while it exists; tests may put their own.
class AdCommands {
 public:
  // The provider asked for rewarded videos; nullptr (the default) means none: neither action runs.
  static void setRewardedVideoProvider(RewardedVideoProvider* provider);
  static RewardedVideoProvider* rewardedVideoProvider();

  // The commands and ad actions the controller issued this run, in order (the latest thousand or
  // so), for tests and scripts.
  static void record(std::string entry);
  static const std::vector<std::string>& recorded();
  static void clearRecorded();
};
