/*
 * Holds the working parts of the interface components: rectangles from anchors, canvas scale,
 * cached text fitting and button actions, along with the tables that bind fields and operations to
 * names. Component sizes are in reference pixels and become screen pixels through the scale handed
 * in. An enabled canvas registers with UiSystem, whose layout pass asks it for that scale and
 * passes it down to computeRect.
 */
#include "platform/ui/Ui.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/render/Rendering.h"
#include "platform/ui/UiSystem.h"

#include <cmath>

namespace engine {

namespace {

// Example: in a 1000x500 parent at the origin, with scale 2, anchors and pivot at 0.5, position
// (10, 0) and size 100x40, both anchor points fall on (500, 250). The size becomes 200x80, the
// pivot lands on (520, 250) and the origin on (420, 210).
Rect anchoredRect(Rect parent, float scale, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                  Vec2 anchoredPosition, Vec2 sizeDelta) {
  // Anchors span a box in the parent; sizeDelta grows it and the pivot sits anchoredPosition away
  // from the anchors' point under the pivot.
  Vec2 lo(parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height);
  Vec2 hi(parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height);
  // With anchors apart sizeDelta is a difference, not a size: anchors 0 to 1 and -20 at scale 2
  // give 40 pixels less than the parent.
  Vec2 size = hi - lo + sizeDelta * scale;
  Vec2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition * scale;
  Vec2 origin = pivotAt - size * pivot;
  return Rect{origin.x, origin.y, size.x, size.y};
}

}  // namespace

Rect RectTransform::computeRect(Rect parent, float scale) const {
  return anchoredRect(parent, scale, anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta);
}

Rect PortraitRect::computeRect(Rect parent, float scale) const {
  return anchoredRect(parent, scale, anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta);
}

const TextFit& Text::fitted(Vec2 box, float scale) const {
  // The cache is keyed on the rounded pixel size, so scales that round alike share a fit: font
  // size 32 at 1.33 is 42.56, hence 43. The returned reference points into the cache, and a later
  // call with other input overwrites what it shows.
  int px = static_cast<int>(std::lround(static_cast<float>(fontSize) * scale));
  if (px != m_fitSize || box != m_fitBox || text != m_fitText) {
    m_fit = fitText(text, px, box);
    m_fitSize = px;
    m_fitBox = box;
    m_fitText = text;
  }
  return m_fit;
}

float Canvas::scaleFactor(Vec2 screen) const {
  // A reference size of zero or less would break the division and the logarithm, so such a canvas
  // is drawn unscaled.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  // Blend in log space so width and height weigh evenly at 0.5.
  float w = std::log2(screen.x / referenceResolution.x);
  float h = std::log2(screen.y / referenceResolution.y);
  // A screen twice the reference width and of equal height gives w = 1 and h = 0. At 0.5 the scale
  // is 2^0.5, about 1.41, where a plain average would give 1.5.
  return std::exp2(w + (h - w) * matchWidthOrHeight);
}

void Canvas::onEnable() { engine().ui().addCanvas(*this); }
void Canvas::onDisable() { engine().ui().removeCanvas(*this); }

void Image::setNativeSize() {
  if (!sprite) return;
  if (auto* rect = gameObject().getComponent<RectTransform>()) {
    rect->sizeDelta = Vec2(static_cast<float>(sprite->width), static_cast<float>(sprite->height));
    // Bringing the anchors together makes sizeDelta the whole size; with anchors apart the
    // parent's span would be added to it.
    rect->anchorMax = rect->anchorMin;
  }
}

void Button::click() {
  if (!interactable || !isActiveAndEnabled()) return;
  // Copy: an action may load a scene or change this button.
  std::vector<ButtonAction> actions = onClick;
  for (const ButtonAction& a : actions) {
    // Looked up on each turn, because an earlier action may have destroyed the target.
    GameObject* target = a.target.get();
    if (!target) {
      Log::warning("Button " + gameObject().name + ": click target is missing");
      continue;
    }
    const TypeInfo* type = TypeInfo::find(a.component);
    Component* c = type ? target->getComponent(*type) : nullptr;
    if (!c) {
      Log::warning("Button " + gameObject().name + ": " + target->name + " has no " + a.component);
      continue;
    }
    // The argument's kind is part of the lookup, so a known operation name with the wrong kind of
    // argument ends in the warning below.
    const Operation* op = c->type().op(a.operation, a.argument.kind);
    if (!op) {
      Log::warning("Button " + gameObject().name + ": " + a.component + " has no operation " +
                   a.operation + " for that argument");
      continue;
    }
    op->call(*c, a.argument);
  }
}

void RectTransform::bindType([[maybe_unused]] engine::TypeBuilder<RectTransform>& t) {
  t.field("anchorMin", &RectTransform::anchorMin);
  t.field("anchorMax", &RectTransform::anchorMax);
  t.field("pivot", &RectTransform::pivot);
  t.field("anchoredPosition", &RectTransform::anchoredPosition);
  t.field("sizeDelta", &RectTransform::sizeDelta);
}

void Canvas::bindType([[maybe_unused]] engine::TypeBuilder<Canvas>& t) {
  t.field("referenceResolution", &Canvas::referenceResolution);
  t.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  t.field("sortingOrder", &Canvas::sortingOrder);
  t.field("worldCamera", &Canvas::worldCamera);
}

void Image::bindType([[maybe_unused]] engine::TypeBuilder<Image>& t) {
  t.field("color", &Image::color);
  t.field("raycastTarget", &Image::raycastTarget);
  t.field("sprite", &Image::sprite);
  // The names follow the declaration order of FillMethod; keep the two lists in step.
  t.enumField("fillMethod", &Image::fillMethod, {"Simple", "Horizontal", "Vertical", "Radial360"});
  t.field("fillAmount", &Image::fillAmount);
  t.field("preserveAspect", &Image::preserveAspect);
  t.op("SetNativeSize", &Image::setNativeSize);
}

void Text::bindType([[maybe_unused]] engine::TypeBuilder<Text>& t) {
  t.field("color", &Text::color);
  t.field("raycastTarget", &Text::raycastTarget);
  t.field("text", &Text::text);
  t.field("fontSize", &Text::fontSize);
  t.enumField("alignment", &Text::alignment, {"Left", "Center", "Right"});
}

// Nothing to bind: whether a dialog is covered is worked out by each layout pass.
void Dialog::bindType([[maybe_unused]] engine::TypeBuilder<Dialog>& t) {}

void PortraitRect::bindType([[maybe_unused]] engine::TypeBuilder<PortraitRect>& t) {
  t.field("anchorMin", &PortraitRect::anchorMin);
  t.field("anchorMax", &PortraitRect::anchorMax);
  t.field("pivot", &PortraitRect::pivot);
  t.field("anchoredPosition", &PortraitRect::anchoredPosition);
  t.field("sizeDelta", &PortraitRect::sizeDelta);
}

void Button::bindType([[maybe_unused]] engine::TypeBuilder<Button>& t) {
  t.field("interactable", &Button::interactable);
  t.field("onClick", &Button::onClick);
  t.field("normalColor", &Button::normalColor);
  t.field("pressedColor", &Button::pressedColor);
  t.field("disabledColor", &Button::disabledColor);
  t.op("Click", &Button::click);
}

}  // namespace engine
