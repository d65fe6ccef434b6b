#pragma once

#include "platform/ads/AdFrequencyCap.h"

#include <string>
#include <string_view>

namespace engine {

// How the simulated ad network behaves. Read from the "adNetwork" object of content/settings.json;
// the command line may override each value.
struct AdNetworkSettings {
  float fillRate = 0.9f;          // share of loads that get an ad (the rest fail with "No fill")
  float loadLatencySeconds = 1;   // from a request (or initialisation) to its answer, real time
  float loadFailureRate = 0.05f;  // share of loads that fail with a network error
  float showFailureRate = 0;      // share of shows that fail
  bool offline = false;           // the ad servers cannot be reached: every load fails
  float rewardedSeconds = 5;      // length of a rewarded video
  // How often one interstitial unit may be shown ("interstitialCap": newPlayerSeconds,
  // spacingSeconds); a capped show is refused as a failed show is.
  AdFrequencyCap::Settings interstitialCap;

  // Reads the "adNetwork" object of a settings document; a missing object keeps every default,
  // a bad value is logged as `label: adNetwork.key: problem` and keeps its default.
  static AdNetworkSettings fromJson(std::string_view text, const std::string& label);
  static AdNetworkSettings load(const std::string& file);
};

}  // namespace engine
