#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {
class PortraitRect;
class RectTransform;
}  // namespace engine

// Keeps an interface panel inside the screen's safe area by moving its anchors into it, as the
// same shares of the safe area that the scene gave them of the screen; its offsets stay as the
// scene sets them. An upright place beside it (PortraitRect) is fitted the same way. Follows
// changes only while shown. Game thread only.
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
  engine::Vec2 m_anchorMin{0, 0};  // as the scene set them
  engine::Vec2 m_anchorMax{1, 1};
  engine::Ref<engine::PortraitRect> _portrait;  // its upright place, fitted the same way
  engine::Vec2 m_portraitMin{0, 0};
  engine::Vec2 m_portraitMax{1, 1};
  int m_subscription = 0;
};
