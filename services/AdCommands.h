#pragma once

#include "services/RewardedVideoProvider.h"

#include <string>
#include <vector>

// Process-wide seam between the controller's ad commands and whatever shows the ads.
class AdCommands {
 public:
  // The provider asked for rewarded videos; nullptr (the default) means none: neither action runs.
  static void setRewardedVideoProvider(RewardedVideoProvider* provider);
  static RewardedVideoProvider* rewardedVideoProvider();

  // Every command and ad action the controller issued this run, in order.
  static void record(std::string entry);
  static const std::vector<std::string>& recorded();
  static void clearRecorded();
};
