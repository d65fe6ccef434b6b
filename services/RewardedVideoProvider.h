#pragma once

#include <functional>

// The rewarded-video contract: at most one of the two actions runs, later, on the game thread.
class RewardedVideoProvider {
 public:
  virtual ~RewardedVideoProvider() = default;
  virtual void ShowRewardedAd(std::function<void()> success, std::function<void()> failure) = 0;
};
