#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/FontMetrics.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Camera;

struct PointerEvent {
  Vec2 position;       // screen pixels, origin bottom-left
  Vec2 delta;          // pixels moved since the last event of this pointer
  Vec2 pressPosition;  // where the press began
  int pointerId = 0;   // 0 for the mouse, touch ids otherwise
};

// Layout rectangle of a user-interface object, relative to its parent's rectangle.
class RectTransform : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<RectTransform>& t);

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};  // pivot offset from the anchors, reference pixels
  Vec2 sizeDelta{100, 100};     // size beyond the anchors' span, reference pixels

  // Screen rectangle in pixels (origin bottom-left) as of the last layout pass.
  Rect screenRect() const { return m_screenRect; }
  void setScreenRect(Rect r) { m_screenRect = r; }
  // Screen pixels per reference pixel of its canvas, as of the last layout pass.
  float layoutScale() const { return m_layoutScale; }
  void setLayoutScale(float s) { m_layoutScale = s; }

  // The rectangle inside `parent` (screen pixels) for `scale` screen pixels per reference pixel.
  Rect computeRect(Rect parent, float scale) const;

 private:
  Rect m_screenRect;
  float m_layoutScale = 1;
};

// Root of a user interface, scaled from a reference resolution to the screen.
class Canvas : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Canvas>& t);

  Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;  // 0 follows width, 1 follows height
  int sortingOrder = 0;             // higher draws on top and gets pointers first
  Ref<Camera> worldCamera;          // the camera a canvas placed in the world draws with

  // Screen pixels per reference pixel for a screen of that size.
  float scaleFactor(Vec2 screen) const;

  void onEnable() override;
  void onDisable() override;
};

// Something drawn in the interface: a colour and whether it catches pointers.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
};

class Image : public Graphic {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Image>& t);

  enum class FillMethod { Simple, Horizontal, Vertical, Radial360 };
  std::shared_ptr<Sprite> sprite;
  FillMethod fillMethod = FillMethod::Simple;
  float fillAmount = 1;  // 0..1 for the filled methods
  bool preserveAspect = false;

  // Resizes the rectangle to the sprite's own pixel size.
  void setNativeSize();
};

class Text : public Graphic {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Text>& t);

  enum class Alignment { Left, Center, Right };
  std::string text;
  int fontSize = 32;  // reference pixels
  Alignment alignment = Alignment::Center;

  // The text as drawn into a box of `box` screen pixels at `scale` screen pixels per reference
  // pixel: broken into lines or shrunk until it fits (fitText). Kept until text, size or box
  // change, so a frame's layout costs nothing.
  const TextFit& fitted(Vec2 box, float scale) const;

 private:
  mutable TextFit m_fit;
  mutable std::string m_fitText;
  mutable int m_fitSize = -1;
  mutable Vec2 m_fitBox{-1, -1};
};

// A full-screen panel that asks the player something: its backdrop dims what lies beneath, and
// its children sit centred in the safe area, shrunk where they would not fit it. Of the dialogs
// open at once only the one drawn last is drawn and takes pointers; closing it shows the next.
class Dialog : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Dialog>& t);

  // Another dialog is open above this one, as of the last layout pass.
  bool covered() const { return m_covered; }
  void setCovered(bool covered) { m_covered = covered; }

 private:
  bool m_covered = false;
};

// Where a rectangle goes on a screen taller than wide; the RectTransform beside it keeps the
// landscape place. The anchors, pivot, offset and size replace the RectTransform's own.
class PortraitRect : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<PortraitRect>& t);

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // The rectangle inside `parent` (screen pixels) for `scale` screen pixels per reference pixel.
  Rect computeRect(Rect parent, float scale) const;
};

// One click action bound in a scene: an operation of a component on an object, with at most one
// argument.
struct ButtonAction {
  Ref<GameObject> target;
  std::string component;  // type name, e.g. "LevelManager"
  std::string operation;  // e.g. "LoadScene"
  OpArg argument;
};

template <>
struct FieldTraits<std::vector<ButtonAction>> {
  static FieldType type() { return {FieldKind::Actions}; }
  static void set(std::vector<ButtonAction>& m, const FieldValue& v) {
    m.clear();
    for (const ActionValue& a : std::get<std::vector<ActionValue>>(v.value)) {
      m.push_back({Ref<GameObject>::fromId(a.target), a.component, a.operation, a.argument});
    }
  }
  static void remap(std::vector<ButtonAction>& m, const std::function<ObjectId(ObjectId)>& f) {
    for (ButtonAction& a : m) {
      a.target = Ref<GameObject>::fromId(f(a.target.id()));
      if (a.argument.kind == ArgKind::Object) a.argument.object = f(a.argument.object);
    }
  }
};

class Button : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Button>& t);

  bool interactable = true;
  std::vector<ButtonAction> onClick;
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.6f, 0.6f, 0.6f, 0.5f};

  // Runs every click action in order, as a release over the button does. Refuses when not
  // interactable. A missing target or operation is logged and skipped.
  void click();
  bool pressed() const { return m_pressed; }
  void setPressed(bool p) { m_pressed = p; }

 private:
  bool m_pressed = false;
};

}  // namespace engine
