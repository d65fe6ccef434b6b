/*
 * Flattens the enabled canvases into a list of nodes in draw order and routes mouse, touch and
 * back key over it. Parents come before their children and later nodes lie on top, so hit tests
 * walk the list backward and the first node that catches pointers wins. A Press keeps the handler
 * and button found when the finger went down, and its drags and release go to them wherever the
 * finger moves. Handlers and clicks may change the scene, so they mark the layout dirty and the
 * next hit test rebuilds the list.
 */
#include "platform/ui/UiSystem.h"

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/BackKey.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/PointerTargets.h"
#include "platform/ui/Ui.h"

#include <algorithm>

namespace engine {
namespace {

using pointer_targets::catchesPointer;
using pointer_targets::hasEnabled;

bool hasCanvasAbove(const GameObject& object) {
  for (const Transform* t = object.transform().parent(); t; t = t->parent()) {
    if (t->gameObject().getComponent<Canvas>()) return true;
  }
  return false;
}

}  // namespace

// Layout comes first so that input meets this frame's rectangles. Touches go before the mouse
// because routeMouse looks at m_touches to ignore a mouse press that is really a finger.
void UiSystem::dispatch() {
  layout();
  routeTouches();
  routeMouse();
  routeBackKey();
}

// Rebuilds both lists from nothing, so iterators and references into m_nodes do not outlive a
// call.
void UiSystem::layout() {
  m_nodes.clear();
  m_nodeDialogs.clear();
  m_layoutDirty = false;
  const Input& input = m_engine.input();
  Vec2 screen(static_cast<float>(input.screenWidth()), static_cast<float>(input.screenHeight()));
  Rect whole{0, 0, screen.x, screen.y};
  // A square screen counts as landscape.
  m_portrait = screen.y > screen.x;

  // Nested canvases lay out and sort with the canvas they sit in.
  std::vector<Canvas*> roots;
  // Dropping dead handles here is what lets the loop below use each canvas without a null check.
  std::erase_if(m_canvases, [](const Ref<Canvas>& c) { return !c; });
  for (const Ref<Canvas>& ref : m_canvases) {
    Canvas* canvas = ref.get();
    const GameObject& o = canvas->gameObject();
    if (o.isDestroyPending() || !canvas->isActiveAndEnabled() || hasCanvasAbove(o)) continue;
    roots.push_back(canvas);
  }
  // Later canvases of equal order draw on top, so keep creation order among them.
  std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });

  for (Canvas* canvas : roots) {
    GameObject& root = canvas->gameObject();
    float scale = canvas->scaleFactor(screen);
    // A root canvas takes the whole screen; its own anchors and size are not consulted.
    if (RectTransform* rt = root.getComponent<RectTransform>()) {
      rt->setScreenRect(whole);
      rt->setLayoutScale(scale);
    }
    Dialog* dialog = root.getComponent<Dialog>();
    if (dialog && !dialog->enabled()) dialog = nullptr;
    // The two lists are parallel: each node pushed needs its dialog, or null, pushed with it,
    // since the code below pairs them by index.
    m_nodes.push_back({&root, whole});
    m_nodeDialogs.push_back(dialog);
    if (dialog) {
      layoutDialog(root, whole, scale);
    } else {
      layoutChildren(root, whole, scale, nullptr);
    }
  }

  // Only the dialog drawn last is shown; the others wait under it, drawn and hit by nothing.
  Dialog* top = nullptr;
  // Stops at the last node that belongs to a dialog. With nodes tagged none, A, A, B, B, none, the
  // top is B; A's nodes become covered and the untagged ones stay visible.
  for (size_t i = m_nodes.size(); i-- > 0 && !top;) top = m_nodeDialogs[i];
  bool anyCovered = false;
  for (Dialog* d : m_nodeDialogs) {
    if (!d) continue;
    d->setCovered(d != top);
    anyCovered = anyCovered || d != top;
  }
  if (!anyCovered) return;
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    m_nodes[i].covered = m_nodeDialogs[i] && m_nodeDialogs[i] != top;
  }
}

const PortraitRect* UiSystem::portraitOf(const GameObject& object) const {
  if (!m_portrait) return nullptr;
  const PortraitRect* portrait = object.getComponent<PortraitRect>();
  return portrait && portrait->enabled() ? portrait : nullptr;
}

Rect UiSystem::place(GameObject& object, Rect within, float scale) const {
  RectTransform* rt = object.getComponent<RectTransform>();
  // An object without a RectTransform passes its parent's rectangle on to its children. It also
  // skips a PortraitRect, which only replaces the figures while the result is stored in the
  // RectTransform.
  if (!rt) return within;
  const PortraitRect* portrait = portraitOf(object);
  const Rect r = portrait ? portrait->computeRect(within, scale) : rt->computeRect(within, scale);
  rt->setScreenRect(r);
  rt->setLayoutScale(scale);
  return r;
}

// Goes depth first, pushing an object before its subtree, which is what makes the node list a draw
// order. An inactive or dying object drops out together with everything below it.
void UiSystem::layoutChildren(GameObject& object, Rect rect, float scale, Dialog* dialog) {
  for (Transform* child : object.transform().children()) {
    GameObject& go = child->gameObject();
    if (go.isDestroyPending() || !go.activeInHierarchy()) continue;
    const Rect r = place(go, rect, scale);
    Dialog* own = go.getComponent<Dialog>();
    if (own && !own->enabled()) own = nullptr;
    m_nodes.push_back({&go, r});
    // A nested dialog claims its own subtree; other nodes inherit the dialog around them.
    m_nodeDialogs.push_back(own ? own : dialog);
    if (own) {
      layoutDialog(go, r, scale);
    } else {
      layoutChildren(go, r, scale, dialog);
    }
  }
}

// The object must carry a Dialog, which both callers check. Only direct children are fitted to the
// safe area; what lies deeper follows by ordinary layout at the child's scale.
void UiSystem::layoutDialog(GameObject& object, Rect rect, float scale) {
  Dialog* dialog = object.getComponent<Dialog>();
  const Rect safe = m_engine.input().safeArea();
  // The safe area as far as it lies inside the dialog's own rectangle.
  float x0 = std::max(rect.x, safe.x), y0 = std::max(rect.y, safe.y);
  float x1 = std::min(rect.x + rect.width, safe.x + safe.width);
  float y1 = std::min(rect.y + rect.height, safe.y + safe.height);
  // When the dialog and the safe area do not meet, the differences are negative and the area
  // becomes empty instead of inverted.
  Rect area{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  // Room for a thin margin on every side, so a panel's edge does not touch the screen's.
  constexpr float kMargin = 0.96f;
  for (Transform* child : object.transform().children()) {
    GameObject& go = child->gameObject();
    if (go.isDestroyPending() || !go.activeInHierarchy()) continue;
    float s = scale;
    Rect within = rect;  // a backdrop stretched over the dialog covers all of it
    if (const RectTransform* rt = go.getComponent<RectTransform>()) {
      const PortraitRect* portrait = portraitOf(go);
      Vec2 size = portrait ? portrait->sizeDelta : rt->sizeDelta;
      // A panel of its own size goes into the safe area, shrunk where it would not fit.
      if (rt->anchorMin == rt->anchorMax && size.x > 0 && size.y > 0) {
        within = area;
        // Example: scale 1.5, area 1200x600, panel 800x500. Width allows 0.96 * 1200 / 800 = 1.44
        // and height 0.96 * 600 / 500 = 1.152, so the panel gets 1.152 and measures about 922x576.
        // A panel with room to spare keeps the canvas scale and is not enlarged.
        s = std::min({scale, kMargin * area.width / size.x, kMargin * area.height / size.y});
        // An empty area would give a scale of 0; the floor keeps it positive.
        s = std::max(s, 0.01f);
      }
    }
    const Rect r = place(go, within, s);
    m_nodes.push_back({&go, r});
    m_nodeDialogs.push_back(dialog);
    // Passing s on shrinks the panel's contents with it, text included, since the scale is also
    // stored as each rectangle's layoutScale.
    layoutChildren(go, r, s, dialog);
  }
}

void UiSystem::addCanvas(Canvas& canvas) {
  Ref<Canvas> ref(canvas);
  // A canvas listed twice would be laid out twice. Appending keeps the order that breaks ties
  // between equal sorting orders.
  if (std::find(m_canvases.begin(), m_canvases.end(), ref) == m_canvases.end()) {
    m_canvases.push_back(ref);
  }
}

void UiSystem::removeCanvas(Canvas& canvas) { std::erase(m_canvases, Ref<Canvas>(canvas)); }

void UiSystem::ensureLayout() {
  if (m_layoutDirty) layout();
}

GameObject* UiSystem::widgetAt(Vec2 screen) {
  // Scripts may have changed the interface since the last frame.
  layout();
  return hitTest(screen);
}

bool UiSystem::isShownOnScreen(const GameObject& object) {
  layout();
  if (!object.activeInHierarchy()) return false;
  const Input& input = m_engine.input();
  float w = static_cast<float>(input.screenWidth());
  float h = static_cast<float>(input.screenHeight());
  for (const Node& n : m_nodes) {
    if (n.object != &object) continue;
    float overlapX = std::min(n.rect.x + n.rect.width, w) - std::max(n.rect.x, 0.0f);
    float overlapY = std::min(n.rect.y + n.rect.height, h) - std::max(n.rect.y, 0.0f);
    // Merely touching the screen's edge gives an overlap of 0 and does not count.
    return overlapX > 0 && overlapY > 0;
  }
  return false;
}

GameObject* UiSystem::hitTest(Vec2 screen) {
  ensureLayout();
  for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
    if (!it->covered && it->rect.contains(screen) && catchesPointer(*it->object)) return it->object;
  }
  return nullptr;
}

// Climbs from the widget hit to the nearest object that takes pointers, so a press on a label
// reaches the button around it. An enabled button claims the press even when not interactable;
// press() then refuses it. With a handler that is no button, `button` stays null.
GameObject* UiSystem::handlerFor(GameObject& widget, Button*& button) const {
  button = nullptr;
  for (Transform* t = &widget.transform(); t; t = t->parent()) {
    GameObject& go = t->gameObject();
    if (Button* b = go.getComponent<Button>(); b && b->enabled()) {
      button = b;
      return &go;
    }
    for (Component* c : go.getComponents<Component>()) {
      if ((c->type().hooks & kHookPointer) && c->enabled()) return &go;
    }
  }
  return nullptr;
}

bool UiSystem::overButton(const Press& p, Vec2 screen) {
  GameObject* w = hitTest(screen);
  if (!w) return false;
  Button* b = nullptr;
  handlerFor(*w, b);
  // Compares the resolved buttons, not the objects hit, so moving from a button's picture to its
  // label still counts as over it.
  return b && b == p.button.get();
}

void UiSystem::routeBackKey() {
  const Input& input = m_engine.input();
  // Once taken, the press stays taken until the key is up.
  if (!input.getKey(Key::Escape)) m_backTaken = false;
  if (!input.getKeyDown(Key::Escape)) return;
  ensureLayout();
  const Rect screen{0, 0, static_cast<float>(input.screenWidth()),
                    static_cast<float>(input.screenHeight())};
  // Top first; the press goes where a finger on that button would go.
  for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
    GameObject& o = *it->object;
    if (!hasEnabled<BackKey>(o)) continue;
    Button* marked = o.getComponent<Button>();
    if (!marked || !marked->enabled() || !marked->interactable) continue;
    const Vec2 centre{it->rect.x + it->rect.width * 0.5f, it->rect.y + it->rect.height * 0.5f};
    if (!screen.contains(centre)) continue;
    // A marked button under another dialog's backdrop fails here, because the hit finds the
    // backdrop. The iterator survives the call: the layout was brought up to date before the loop
    // and nothing has marked it dirty since.
    GameObject* hit = hitTest(centre);
    Button* under = nullptr;
    if (!hit || !handlerFor(*hit, under) || under != marked) continue;
    m_backTaken = true;
    marked->click();
    m_layoutDirty = true;
    // One press clicks one button at most, and after the click the node list may have been
    // rebuilt, so the loop must not go on.
    return;
  }
}

void UiSystem::send(GameObject& handler, void (Component::*hook)(const PointerEvent&),
                    const Press& p, Vec2 screen, Vec2 delta) {
  // Handles: a handler may destroy or hide its neighbours.
  std::vector<Ref<Component>> targets;
  for (Component* c : handler.getComponents<Component>()) {
    if ((c->type().hooks & kHookPointer) && c->isActiveAndEnabled()) targets.emplace_back(c);
  }
  PointerEvent e{screen, delta, p.pressPosition, p.pointerId};
  for (const Ref<Component>& r : targets) {
    // Checked again just before the call, since an earlier target in this list may have destroyed
    // or disabled this one.
    if (Component* c = r.get(); c && c->isActiveAndEnabled()) (c->*hook)(e);
  }
  m_layoutDirty = true;
}

void UiSystem::press(Press& p, Vec2 screen) {
  p.pressPosition = screen;
  p.last = screen;
  GameObject* widget = hitTest(screen);
  // The press stays without handler or button, so later moves only track its position and its
  // release does nothing.
  if (!widget) return;
  Button* button = nullptr;
  GameObject* handler = handlerFor(*widget, button);
  // A press on a plain picture or a disabled button stops here and reaches nothing behind it.
  if (!handler || (button && !button->interactable)) return;
  p.handler = handler;
  p.button = button;
  if (button) button->setPressed(true);
  send(*handler, &Component::onPointerDown, p, screen, Vec2(0));
}

void UiSystem::move(Press& p, Vec2 screen) {
  // A still finger sends no drag and leaves the button's pressed look as it is.
  if (screen == p.last) return;
  Vec2 delta = screen - p.last;
  p.last = screen;
  if (GameObject* h = p.handler.get()) send(*h, &Component::onDrag, p, screen, delta);
  // Sliding off the button releases its look and sliding back restores it. The drag handler has
  // just run, so this hit test works on a fresh layout.
  if (Button* b = p.button.get()) b->setPressed(overButton(p, screen));
}

void UiSystem::release(Press& p, Vec2 screen) {
  // Delivers any last movement as a drag first, so the handler has seen the final position before
  // onPointerUp.
  move(p, screen);
  if (GameObject* h = p.handler.get()) send(*h, &Component::onPointerUp, p, screen, Vec2(0));
  // Fetched after onPointerUp, which may have destroyed the button, moved it or made it not
  // interactable; the tests below therefore see its present state.
  if (Button* b = p.button.get()) {
    bool over = overButton(p, screen);
    b->setPressed(false);
    if (over && b->interactable) {
      b->click();
      m_layoutDirty = true;
    }
  }
}

void UiSystem::routeMouse() {
  const InputState& s = m_engine.input().state();
  bool held = s.pointerButtons[0];
  bool wasHeld = m_mouseHeld;
  m_mouseHeld = held;
  if (m_mouse) {
    if (held) {
      move(*m_mouse, s.pointer);
    } else {
      // Copied and cleared before the release, so the slot is already empty while handlers and
      // click actions run.
      Press p = *m_mouse;
      m_mouse.reset();
      release(p, s.pointer);
    }
    return;
  }
  // Touch screens also report the first finger as the mouse; the touch already routes it.
  bool touching = !s.touches.empty() || !m_touches.empty();
  // Needs a fresh press. If a finger lifts while the mouse button is still reported as held,
  // wasHeld is true and no press begins.
  if (held && !wasHeld && !touching) {
    m_mouse = Press{};
    m_mouse->pointerId = 0;
    press(*m_mouse, s.pointer);
  }
}

void UiSystem::routeTouches() {
  const Input& input = m_engine.input();
  const std::vector<Touch>& touches = input.state().touches;
  auto present = [&touches](int id) {
    return std::any_of(touches.begin(), touches.end(), [id](const Touch& t) { return t.id == id; });
  };
  // Lifted fingers are settled first, which frees the place for a new finger in the same frame
  // when multi-touch is off. A lifted finger is no longer in the input list, so its release uses
  // the last position known.
  for (auto it = m_touches.begin(); it != m_touches.end();) {
    if (present(it->first)) {
      ++it;
      continue;
    }
    Press p = it->second;
    it = m_touches.erase(it);
    release(p, p.last);
  }
  std::set<int> seen;
  for (const Touch& t : touches) {
    seen.insert(t.id);
    if (auto it = m_touches.find(t.id); it != m_touches.end()) {
      move(it->second, t.position);
      continue;
    }
    // A finger already down when it was passed over stays ignored until lifted.
    if (m_seenTouches.count(t.id)) continue;
    // The passed-over finger is already in `seen`, so it does not start a press once the first
    // finger lifts.
    if (!input.multiTouchEnabled && !m_touches.empty()) continue;
    Press& p = m_touches[t.id];
    p.pointerId = t.id;
    // The entry remains even when nothing was hit, so with multi-touch off a finger resting on
    // empty space still keeps a second one out.
    press(p, t.position);
  }
  // Replaced, not added to, so an id that has been lifted can start a new press later.
  m_seenTouches = std::move(seen);
}

}  // namespace engine
