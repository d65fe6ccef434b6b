#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"

#include <vector>

namespace engine {
class GameObject;
}

// Developer tools in a player's screens (the ad test panel's button): its objects are shown only
// while the developer switch is on ("developer" in content/settings.json, or --developer), and
// hidden otherwise, whatever the scene left them as.
class DeveloperSwitch : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<DeveloperSwitch>& t);

  std::vector<engine::Ref<engine::GameObject>> objects;

  void onCreate() override;
};
