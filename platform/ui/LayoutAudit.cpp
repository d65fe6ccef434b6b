/*
 * Lays the interface out afresh and turns the resulting node list into text lines describing
 * layout faults. The nodes come in draw order, so a higher index lies on top. A backward sweep
 * first marks the nodes beneath a full-screen blocker, then a forward pass checks the unmarked
 * ones for cover, safe area, text fit and dialog panels. What counts as a blocker or a cover is
 * decided by the same catchesPointer test that the live hit test uses.
 */
#include "platform/ui/LayoutAudit.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/PointerTargets.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {

using pointer_targets::catchesPointer;
using pointer_targets::hasEnabled;

// Half a pixel either way is rounding, not a fault.
constexpr float kSlack = 0.5f;

// Climbs to the root and puts each parent's name in front, giving for instance
// "Canvas/Body/Title".
std::string pathOf(const GameObject& o) {
  std::string p = o.name;
  for (const Transform* t = o.transform().parent(); t; t = t->parent()) {
    p = t->gameObject().name + "/" + p;
  }
  return p;
}

std::string size(float w, float h) {
  char b[48];
  std::snprintf(b, sizeof b, "%.0fx%.0f", w, h);
  return b;
}

bool isAbove(const GameObject& a, const GameObject& b) {  // a is b or one of b's parents
  for (const Transform* t = &b.transform(); t; t = t->parent()) {
    if (&t->gameObject() == &a) return true;
  }
  return false;
}

// Each canvas met on the way up overwrites the last, so the outermost one decides, just as layout
// sorts by root canvases. A canvas of order 1000 nested in one of order 0 gives 0, and so does an
// object without a canvas.
int canvasOrder(const GameObject& o) {
  int order = 0;
  for (const Transform* t = &o.transform(); t; t = t->parent()) {
    if (const Canvas* c = t->gameObject().getComponent<Canvas>()) order = c->sortingOrder;
  }
  return order;
}

// A button that is not interactable is no widget here, yet catchesPointer still accepts it while
// enabled: it can cover others without being judged as covered itself.
bool isWidget(const GameObject& o) {
  for (Button* b : o.getComponents<Button>()) {
    if (b->enabled() && b->interactable) return true;
  }
  return hasEnabled<Joystick>(o) || hasEnabled<JoystickButton>(o);
}

// The spans go negative when the rectangles lie apart. One ending at x = 100 and another starting
// at 99.6 share 0.4 pixels, which is within the slack and no overlap.
bool overlaps(Rect a, Rect b) {
  float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > kSlack && h > kSlack;
}

bool inside(Rect r, Rect area) {
  return r.x >= area.x - kSlack && r.y >= area.y - kSlack &&
         r.x + r.width <= area.x + area.width + kSlack &&
         r.y + r.height <= area.y + area.height + kSlack;
}

// A full-screen panel with a backdrop picture and a panel named "Body" on it: how every dialog
// of the game is made, marked as one or not.
const GameObject* bodyOfDialog(const GameObject& o) {
  if (!o.transform().parent() || !o.transform().parent()->gameObject().getComponent<Canvas>())
    return nullptr;
  if (!o.getComponent<Image>()) return nullptr;
  for (Transform* c : o.transform().children()) {
    const GameObject& g = c->gameObject();
    if (g.name == "Body" && g.activeInHierarchy() && g.getComponent<Image>()) return &g;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> auditLayout(Engine& engine, int overlayOrder) {
  std::vector<std::string> problems;
  engine.ui().layout();
  // What the player sees: dialogs waiting under another are not drawn.
  std::vector<UiSystem::Node> nodes;
  for (const UiSystem::Node& n : engine.ui().laidOut()) {
    if (!n.covered) nodes.push_back(n);
  }
  const Input& input = engine.input();
  const Rect screen{0, 0, static_cast<float>(input.screenWidth()),
                    static_cast<float>(input.screenHeight())};
  const Rect safe = input.safeArea();
  // Asks whether the screen lies inside r, so a rectangle larger than the screen counts too.
  auto fullScreen = [&](Rect r) { return inside(screen, r); };

  // Whether something drawn after node i blocks the whole screen: then node i cannot be reached,
  // and its place does not matter while that lasts.
  std::vector<bool> blocked(nodes.size(), false);
  bool blocker = false;
  for (size_t i = nodes.size(); i-- > 0;) {
    // Recorded before the node itself is tested, so a blocker marks what lies beneath it but stays
    // open to judgement itself.
    blocked[i] = blocker;
    const GameObject& o = *nodes[i].object;
    if (fullScreen(nodes[i].rect) && catchesPointer(o) && !o.getComponent<Canvas>()) {
      blocker = true;
    }
  }

  for (size_t i = 0; i < nodes.size(); ++i) {
    const GameObject& o = *nodes[i].object;
    const Rect r = nodes[i].rect;
    // Overlay nodes are skipped as subjects, but they took part in the sweep above and still count
    // as covers below.
    if (blocked[i] || canvasOrder(o) >= overlayOrder) continue;
    const bool widget = isWidget(o) && r.width > 0 && r.height > 0;
    const Text* text = o.getComponent<Text>();
    const bool shownText = text && text->enabled() && !text->text.empty() && text->color.a > 0;
    if (widget || shownText) {
      for (size_t k = i + 1; k < nodes.size(); ++k) {
        const GameObject& above = *nodes[k].object;
        // Relatives are left out because a button's own label or panel overlaps it by design.
        if (isAbove(o, above) || isAbove(above, o) || !catchesPointer(above)) continue;
        if (fullScreen(nodes[k].rect) || !overlaps(r, nodes[k].rect)) continue;
        problems.push_back(pathOf(o) + ": covered by " + pathOf(above));
        break;
      }
    }
    const GameObject* body = bodyOfDialog(o);
    if ((widget || shownText) && !inside(r, safe)) {
      problems.push_back(pathOf(o) + ": outside the safe area (" + size(r.width, r.height) +
                         " at " + size(r.x, r.y) + ", safe area " + size(safe.width, safe.height) +
                         " at " + size(safe.x, safe.y) + ")");
    }
    if (shownText) {
      const RectTransform* rt = o.getComponent<RectTransform>();
      const TextFit& fit = text->fitted(Vec2(r.width, r.height), rt ? rt->layoutScale() : 1.0f);
      if (!fit.fits) {
        problems.push_back(pathOf(o) + ": \"" + text->text + "\" needs " +
                           size(fit.size.x, fit.size.y) + " pixels, its box is " +
                           size(r.width, r.height));
      }
    }
    if (body) {
      const auto* rt = body->getComponent<RectTransform>();
      if (rt && !inside(rt->screenRect(), safe)) {
        problems.push_back(pathOf(*body) + ": the panel reaches outside the safe area");
      }
      // No null check is needed: bodyOfDialog returns an object only if it has an Image, and it
      // demands one of the backdrop as well.
      if (const Image* bodyImage = body->getComponent<Image>(); bodyImage->color.a < 1) {
        problems.push_back(pathOf(*body) + ": the panel can be seen through");
      }
      // Another dialog drawn before this one shows through its backdrop.
      const Image* backdrop = o.getComponent<Image>();
      // Looks at all earlier nodes, including those marked blocked, since a dialog beneath can be
      // out of reach and still be visible.
      for (size_t k = 0; k < i; ++k) {
        const GameObject& below = *nodes[k].object;
        if (bodyOfDialog(below) && backdrop->color.a < 1) {
          problems.push_back(pathOf(o) + ": drawn over " + pathOf(below) +
                             " without an opaque backdrop");
        }
      }
    }
  }
  return problems;
}

}  // namespace engine
