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
  rect->anchorMin = engine::Vec2(safeArea.x / w, safeArea.y / h);
  rect->anchorMax =
      engine::Vec2((safeArea.x + safeArea.width) / w, (safeArea.y + safeArea.height) / h);
}

// RefreshPanel takes a rectangle, which no button can pass: nothing to bind.
void SafeAreaPanel::bindType([[maybe_unused]] engine::TypeBuilder<SafeAreaPanel>& t) {}
