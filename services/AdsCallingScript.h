#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace engine {
class Text;
}

// A test panel whose buttons drive the ad manager and count the rewarded outcomes.
class AdsCallingScript : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<AdsCallingScript>& t);

  int success = 0;
  int fails = 0;
  engine::Ref<engine::Text> successCount;
  engine::Ref<engine::Text> failCOunt;

  void InitializeAds();
  void ShowIntersitial();
  void ShowBanner();
  void HideBanner();
  void ShowRewardedAd();
  void RewardSuccessfull();
  void RewardFailed();
};
