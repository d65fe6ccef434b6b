#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {
class RectTransform;
}

// Keeps an interface panel inside the screen's safe area by moving its anchors; its offsets stay
// as the scene sets them. Follows changes only while shown. Game thread only.
class SafeAreaPanel : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<SafeAreaPanel>& t);

  // Finds the panel's rectangle and fits it to the current safe area.
  void onCreate() override;
  // Subscribes to the safe-area changes while shown.
  void onEnable() override;
  void onDisable() override;

  void RefreshPanel(engine::Rect safeArea);

 private:
  engine::Ref<engine::RectTransform> _rectTransform;
  int m_subscription = 0;
};
