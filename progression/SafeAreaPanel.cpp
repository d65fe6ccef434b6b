#include "progression/SafeAreaPanel.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "progression/SafeAreaDetection.h"

void SafeAreaPanel::onCreate() {
  _rectTransform = gameObject().getComponent<engine::RectTransform>();
  if (!_rectTransform) {
    engine::Log::warning("SafeAreaPanel: " + gameObject().name + " has no RectTransform to fit");
    return;
  }
  m_anchorMin = _rectTransform->anchorMin;
  m_anchorMax = _rectTransform->anchorMax;
  _portrait = gameObject().getComponent<engine::PortraitRect>();
  if (engine::PortraitRect* p = _portrait.get()) {
    m_portraitMin = p->anchorMin;
    m_portraitMax = p->anchorMax;
  }
  RefreshPanel(engine().input().safeArea());
}

void SafeAreaPanel::onEnable() {
  engine::Ref<SafeAreaPanel> self(this);
  m_subscription = SafeAreaDetection::OnSafeAreaChanged.add([self](engine::Rect r) {
    if (SafeAreaPanel* panel = self.get()) panel->RefreshPanel(r);
  });
}

void SafeAreaPanel::onDisable() {
  SafeAreaDetection::OnSafeAreaChanged.remove(m_subscription);
  m_subscription = 0;
}

void SafeAreaPanel::RefreshPanel(engine::Rect safeArea) {
  engine::RectTransform* rect = _rectTransform.get();
  if (!rect) return;
  const float w = static_cast<float>(engine().input().screenWidth());
  const float h = static_cast<float>(engine().input().screenHeight());
  if (!(w > 0) || !(h > 0)) return;
  // The anchors as the scene set them, taken as shares of the safe area instead of the screen: a
  // panel over the whole screen covers the safe area, a button at a corner sits at its corner.
  auto within = [&](engine::Vec2 a) {
    return engine::Vec2((safeArea.x + a.x * safeArea.width) / w,
                        (safeArea.y + a.y * safeArea.height) / h);
  };
  rect->anchorMin = within(m_anchorMin);
  rect->anchorMax = within(m_anchorMax);
  if (engine::PortraitRect* p = _portrait.get()) {
    p->anchorMin = within(m_portraitMin);
    p->anchorMax = within(m_portraitMax);
  }
}

// RefreshPanel takes a rectangle, which no button can pass: nothing to bind.
void SafeAreaPanel::bindType([[maybe_unused]] engine::TypeBuilder<SafeAreaPanel>& t) {}
