#pragma once

#include "platform/core/GameObject.h"
#include "platform/ui/Ui.h"

#include <string>
#include <utility>

// Interface objects built in code, for the screens the engine layer puts up on its own (ads, the
// games service); the game's screens come from scene files.
namespace engine::ui {

inline RectTransform& placeRect(GameObject& g, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                                Vec2 position, Vec2 size) {
  RectTransform& r = g.addComponent<RectTransform>();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.pivot = pivot;
  r.anchoredPosition = position;
  r.sizeDelta = size;
  return r;
}

// Covers its parent.
inline RectTransform& stretch(GameObject& g) {
  return placeRect(g, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

inline Image& fill(GameObject& g, Color color, bool catchesPointer = true) {
  Image& i = g.addComponent<Image>();
  i.color = color;
  i.raycastTarget = catchesPointer;
  return i;
}

inline Text& caption(GameObject& g, std::string value, int size, Color color = {1, 1, 1, 1}) {
  Text& t = g.addComponent<Text>();
  t.text = std::move(value);
  t.fontSize = size;
  t.color = color;
  t.raycastTarget = false;
  return t;
}

// A press on `button` calls `operation` of the `component` on `target`.
inline Button& clicks(GameObject& button, GameObject& target, const char* component,
                      const char* operation) {
  Button& b = button.addComponent<Button>();
  b.onClick.push_back({Ref<GameObject>(target), component, operation, {}});
  return b;
}

}  // namespace engine::ui
