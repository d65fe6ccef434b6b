#pragma once

#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace engine {

class Button;
class Canvas;
class Dialog;
class Component;
class Engine;
class GameObject;
class PortraitRect;
struct PointerEvent;

// Lays out the user interface and routes pointer presses, drags and releases to the widget under
// the pointer. Run once a frame by the engine, after input and before the frame steps. Game thread
// only.
class UiSystem {
 public:
  explicit UiSystem(Engine& engine) : m_engine(engine) {}

  // Layout, then pointer routing for the mouse and touches of this frame, then the back key.
  void dispatch();

  // Computes every active RectTransform's screen rectangle from the current screen size. The
  // renderer may call it again before drawing.
  void layout();

  // The topmost widget that catches pointers at that screen point, or nullptr. Valid this frame.
  GameObject* widgetAt(Vec2 screen);

  // Active in the hierarchy, under an enabled canvas and at least partly inside the screen (a
  // dialog waiting under another still counts as shown).
  bool isShownOnScreen(const GameObject& object);

  // The back key's press was taken by a marked button (BackKey): true from that frame until the key
  // is let go, so the game's own back step leaves the spent press alone.
  bool backKeyTaken() const { return m_backTaken; }
  // One laid-out object in draw order, bottom first.
  struct Node {
    GameObject* object;
    Rect rect;
    bool covered = false;  // in a dialog under another: neither drawn nor hit
  };
  // What the last layout pass placed, bottom first.
  const std::vector<Node>& laidOut() {
    ensureLayout();
    return m_nodes;
  }

  // Canvases announce themselves while enabled, so a frame need not search the world for them.
  void addCanvas(Canvas& canvas);
  void removeCanvas(Canvas& canvas);

 private:
  struct Press {
    int pointerId = 0;
    Vec2 pressPosition;
    Vec2 last;
    Ref<GameObject> handler;  // the object that took the press; empty when nothing did
    Ref<Button> button;       // the interactable button that took it
  };

  std::vector<Ref<Canvas>> m_canvases;  // in the order they were enabled

  void ensureLayout();
  void layoutChildren(GameObject& object, Rect rect, float scale, Dialog* dialog);
  // Where a dialog's children go: centred in the safe area, at a scale that fits them in it.
  void layoutDialog(GameObject& object, Rect rect, float scale);
  GameObject* hitTest(Vec2 screen);
  // The object that handles a press on `widget`, walking up its parents; sets `button` when that
  // object is a button.
  GameObject* handlerFor(GameObject& widget, Button*& button) const;
  bool overButton(const Press& p, Vec2 screen);

  void press(Press& p, Vec2 screen);
  void move(Press& p, Vec2 screen);
  void release(Press& p, Vec2 screen);
  void send(GameObject& handler, void (Component::*hook)(const PointerEvent&), const Press& p,
            Vec2 screen, Vec2 delta);

  void routeMouse();
  void routeTouches();
  void routeBackKey();
  // The object's upright place, when the screen is upright and it has one enabled.
  const PortraitRect* portraitOf(const GameObject& object) const;
  // Lays the object's rectangle (if it has one) into `within`; returns its screen rectangle.
  Rect place(GameObject& object, Rect within, float scale) const;

  Engine& m_engine;
  std::vector<Node> m_nodes;
  std::vector<Dialog*> m_nodeDialogs;  // the dialog each node lies in, or nullptr
  bool m_portrait = false;
  bool m_layoutDirty = true;
  std::optional<Press> m_mouse;
  std::map<int, Press> m_touches;
  std::set<int> m_seenTouches;  // touch ids present last frame
  bool m_mouseHeld = false;
  bool m_backTaken = false;
};

}  // namespace engine
