/*
 * Drives the UI with simulated pointers, touches and the Escape key, and checks layout, press
 * routing, drags, the joystick and widgets loaded from scene text. Two small components sit at the
 * receiving end: one counts clicks that arrive through a button's named action, the other keeps
 * the pointer events sent to it. The fixture's pointer helper sets the pointer and then steps one
 * frame, so a press and its release fall in separate frames, and the tests read the counts and
 * records afterwards. Both components must be registered by name before a scene that names them is
 * loaded.
 */
#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/BackKey.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace engine {

// Counts clicks bound to it through a button action.
class UiTestClicks : public Component {
 public:
  static void bindType(TypeBuilder<UiTestClicks>& t);
  int clicks = 0;
  void count() { ++clicks; }
};

void UiTestClicks::bindType([[maybe_unused]] TypeBuilder<UiTestClicks>& t) {
  // The names given here are what scene text and button actions use: the "Count" in an onClick
  // entry must match the operation bound below.
  t.field("clicks", &UiTestClicks::clicks);
  t.op("Count", &UiTestClicks::count);
}

// Records every pointer event it receives.
class UiTestRecorder : public Component {
 public:
  static void bindType(TypeBuilder<UiTestRecorder>& t);
  struct Event {
    char kind;  // 'd'own, 'm'ove (drag), 'u'p
    PointerEvent e;
  };
  // Events are stored by value in order of arrival, so positions and deltas can be checked after
  // the gesture is over.
  std::vector<Event> events;
  void onPointerDown(const PointerEvent& e) override { events.push_back({'d', e}); }
  void onDrag(const PointerEvent& e) override { events.push_back({'m', e}); }
  void onPointerUp(const PointerEvent& e) override { events.push_back({'u', e}); }
  // Condenses the record to one letter per event, so a press, one drag and a release compare as
  // "dmu".
  std::string kinds() const {
    std::string s;
    for (const Event& ev : events) s += ev.kind;
    return s;
  }
};

// Nothing to bind: the tests read the recorder directly in C++, and no scene or action sets a
// field on it.
void UiTestRecorder::bindType([[maybe_unused]] TypeBuilder<UiTestRecorder>& t) {}

// GoogleTest finds this operator through Rect's namespace and uses it to print readable rectangles
// when a comparison fails. It must stay in namespace engine for that lookup to work.
static std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

// Types of this file only, registered by the tests that load scenes naming them.
static void registerUiTestTypes() {
  // The fixture's constructor runs once per test, so this is called repeatedly in one process and
  // registering the same name again has to be accepted.
  registerComponent<UiTestClicks>("UiTestClicks");
  registerComponent<UiTestRecorder>("UiTestRecorder");
}

namespace {

constexpr float kUiFrame = 1.0f / 60.0f;

// The canvas reference equals the starting screen, so one canvas unit is one pixel until a test
// changes the screen. The raw pointers refer to objects living in the engine member and must not
// be used beyond it.
class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    registerUiTestTypes();
    engine.input().setScreen(1280, 720);
    canvasObject = &engine.createObject("Canvas");
    canvas = &canvasObject->addComponent<Canvas>();
    canvas->referenceResolution = Vec2(1280, 720);
    canvasObject->addComponent<RectTransform>();
    // The counter sits outside the canvas, so hiding or covering widgets cannot affect it.
    clicks = &engine.createObject("Clicks").addComponent<UiTestClicks>();
  }

  // A rectangle under `parent` with a fixed size, its pivot `pos` from the anchor point.
  GameObject& box(const std::string& name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = engine.createObject(name, &parent.transform());
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return o;
  }

  // A clickable button counting into `clicks`, centred on the canvas point `centre` (1x screen).
  Button& button(const std::string& name, GameObject& parent, Vec2 centre, Vec2 size = {100, 100}) {
    // Anchoring at the bottom-left corner makes the centre given here equal to the pointer
    // position that hits it at 1x.
    GameObject& o = box(name, parent, Vec2(0), centre, size);
    o.addComponent<Image>();
    Button& b = o.addComponent<Button>();
    // The target is found by object, component type name and operation name, so this goes the same
    // way as an action written in a scene file.
    b.onClick.push_back({Ref<GameObject>(clicks->gameObject()), "UiTestClicks", "Count", {}});
    return b;
  }

  // One call is one frame of input. Calls with held true continue the same press, which makes a
  // drag, and the first call with held false releases it.
  void pointer(Vec2 at, bool held) {
    engine.input().setPointer(at, held);
    engine.step(kUiFrame);
  }
  void tap(Vec2 at) {
    pointer(at, true);
    pointer(at, false);
  }

  Engine engine;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
  UiTestClicks* clicks = nullptr;
};

// ---- layout ----

struct LayoutCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, position, size;
  Rect at1x;  // 1280 x 720
  Rect at2x;  // 2560 x 1440
};

TEST_F(UiTest, LayoutFollowsAnchorsPivotAndCanvasScale) {
  // In "top-right pivot" the anchor is (1280, 720); 10 less each way puts the rectangle's
  // top-right corner at (1270, 710), and its size of 50 by 40 leads to (1220, 670). In "stretched
  // with margins" the negative size is added to the parent's, giving 1260 by 680, and the centred
  // pivot splits the margin into 10 and 20 on each side.
  const LayoutCase cases[] = {
      {"centred",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {200, 100},
       {540, 310, 200, 100},
       {1080, 620, 400, 200}},
      {"corner pivot offset",
       {0, 0},
       {0, 0},
       {0, 0},
       {10, 20},
       {100, 50},
       {10, 20, 100, 50},
       {20, 40, 200, 100}},
      {"top-right pivot",
       {1, 1},
       {1, 1},
       {1, 1},
       {-10, -10},
       {50, 40},
       {1220, 670, 50, 40},
       {2440, 1340, 100, 80}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-20, -40},
       {10, 20, 1260, 680},
       {20, 40, 2520, 1360}},
      {"bottom strip",
       {0, 0},
       {1, 0.25f},
       {0.5f, 0},
       {0, 5},
       {0, 0},
       {0, 5, 1280, 180},
       {0, 10, 2560, 360}},
  };
  // Kept in the order of the cases, so index i pairs a rectangle with its expected values in both
  // passes.
  std::vector<RectTransform*> rects;
  for (const LayoutCase& c : cases) {
    auto& rt =
        engine.createObject(c.name, &canvasObject->transform()).addComponent<RectTransform>();
    rt.anchorMin = c.anchorMin;
    rt.anchorMax = c.anchorMax;
    rt.pivot = c.pivot;
    rt.anchoredPosition = c.position;
    rt.sizeDelta = c.size;
    rects.push_back(&rt);
  }
  engine.step(kUiFrame);
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i]->screenRect(), cases[i].at1x) << cases[i].name;
  }
  // The same objects are measured again at twice the scale. Offsets double along with sizes: the
  // bottom strip's 5 becomes 10 and its quarter height goes from 180 to 360.
  engine.input().setScreen(2560, 1440);
  engine.step(kUiFrame);
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i]->screenRect(), cases[i].at2x) << cases[i].name;
  }
}

TEST_F(UiTest, ChildrenLayOutInsideTheirParentAndPlainObjectsInherit) {
  GameObject& panel = engine.createObject("Panel", &canvasObject->transform());
  auto& prt = panel.addComponent<RectTransform>();
  prt.anchorMin = Vec2(0);
  prt.anchorMax = Vec2(1);
  prt.sizeDelta = Vec2(-20, -20);                                        // 10 px margin all round
  GameObject& group = engine.createObject("Group", &panel.transform());  // no rectangle of its own
  GameObject& leaf = box("Leaf", group, Vec2(1, 1), Vec2(-5, -5), Vec2(50, 50));
  leaf.getComponent<RectTransform>()->pivot = Vec2(1, 1);
  GameObject& hidden = box("Hidden", panel, Vec2(0), Vec2(0), Vec2(10));
  hidden.setActive(false);
  // Remembered from before the screen change: an inactive object is skipped by layout and must
  // keep its old rectangle.
  Rect before = hidden.getComponent<RectTransform>()->screenRect();

  engine.input().setScreen(2560, 1440);
  engine.step(kUiFrame);
  EXPECT_EQ(prt.screenRect(), (Rect{20, 20, 2520, 1400}));
  // The group passes the panel's rectangle on. The panel's top-right corner is (2540, 1420); the
  // offset of -5 doubles to 10, and the doubled size of 100 leads to (2430, 1310).
  EXPECT_EQ(leaf.getComponent<RectTransform>()->screenRect(), (Rect{2430, 1310, 100, 100}));
  EXPECT_EQ(hidden.getComponent<RectTransform>()->screenRect(), before);
  EXPECT_TRUE(engine.ui().isShownOnScreen(leaf));
  EXPECT_FALSE(engine.ui().isShownOnScreen(hidden));

  // Pushed past the right edge: still active, no longer on screen.
  leaf.getComponent<RectTransform>()->anchoredPosition = Vec2(200, -5);
  // At scale 2 the offset of 200 puts the leaf's right edge at 2940 and its left edge at 2840,
  // past the screen's 2560.
  EXPECT_FALSE(engine.ui().isShownOnScreen(leaf));
}

TEST_F(UiTest, MatchWidthOrHeightPicksTheScale) {
  GameObject& o = box("Box", *canvasObject, Vec2(0), Vec2(0), Vec2(100, 100));
  o.getComponent<RectTransform>()->pivot = Vec2(0);
  // The width ratio is 2 and the height ratio is 1, so the two ends of the match setting give
  // different scales: 0 follows the width and yields 200, 1 follows the height and yields 100.
  engine.input().setScreen(2560, 720);  // twice as wide, same height
  canvas->matchWidthOrHeight = 0;
  engine.ui().layout();
  EXPECT_FLOAT_EQ(o.getComponent<RectTransform>()->screenRect().width, 200);
  canvas->matchWidthOrHeight = 1;
  engine.ui().layout();
  EXPECT_FLOAT_EQ(o.getComponent<RectTransform>()->screenRect().width, 100);
}

// ---- buttons ----

struct ClickCase {
  const char* name;
  bool interactable;
  std::vector<Vec2> path;  // pointer positions while held, after the press at (200, 200)
  Vec2 releaseAt;
  int expectedClicks;
};

TEST_F(UiTest, ButtonClicksOnlyOnReleaseOverItself) {
  // The button spans 150 to 250 in both directions, so (210, 190) and (220, 200) lie on it and
  // (400, 200) does not. The third case leaves and returns while held, and still counts as a
  // click.
  const ClickCase cases[] = {
      {"release over", true, {}, {210, 190}, 1},
      {"release outside", true, {{400, 200}}, {400, 200}, 0},
      {"out and back in", true, {{400, 200}, {220, 200}}, {220, 200}, 1},
      {"not interactable", false, {}, {200, 200}, 0},
  };
  for (const ClickCase& c : cases) {
    Button& b = button(c.name, *canvasObject, Vec2(200, 200));
    b.interactable = c.interactable;
    // One counter serves all the cases, so it starts from zero each time.
    clicks->clicks = 0;
    pointer(Vec2(200, 200), true);
    EXPECT_EQ(b.pressed(), c.interactable) << c.name;
    for (Vec2 p : c.path) pointer(p, true);
    pointer(c.releaseAt, false);
    EXPECT_EQ(clicks->clicks, c.expectedClicks) << c.name;
    EXPECT_FALSE(b.pressed()) << c.name;
    // Hidden so that it does not stay in the way of the next case's button at the same place.
    b.gameObject().setActive(false);
  }
}

TEST_F(UiTest, PressedLookFollowsThePointer) {
  Button& b = button("B", *canvasObject, Vec2(200, 200));
  pointer(Vec2(200, 200), true);
  EXPECT_TRUE(b.pressed());
  pointer(Vec2(400, 200), true);
  EXPECT_FALSE(b.pressed());
  // Still the same press: the pointer was not released in between, so returning restores the
  // pressed look.
  pointer(Vec2(200, 210), true);
  EXPECT_TRUE(b.pressed());
}

TEST_F(UiTest, PressThatStartsOffTheButtonNeverClicksIt) {
  button("B", *canvasObject, Vec2(200, 200));
  // The press begins on empty canvas and then slides onto the button. A click belongs to the
  // widget where the press began, so the release over the button must not count.
  pointer(Vec2(600, 600), true);
  pointer(Vec2(200, 200), true);
  pointer(Vec2(200, 200), false);
  EXPECT_EQ(clicks->clicks, 0);
}

TEST_F(UiTest, DisabledButtonSwallowsThePressForWhatIsBehind) {
  auto& behind = engine.createObject("Behind", &canvasObject->transform());
  auto& rt = behind.addComponent<RectTransform>();
  // The backdrop fills the whole canvas, and the button made after it is drawn on top. A press at
  // (200, 200) would reach the backdrop if the disabled button let it through.
  rt.anchorMin = Vec2(0);
  rt.anchorMax = Vec2(1);
  rt.sizeDelta = Vec2(0);
  behind.addComponent<Image>();
  auto& recorder = behind.addComponent<UiTestRecorder>();
  Button& front = button("Front", *canvasObject, Vec2(200, 200));
  front.interactable = false;

  tap(Vec2(200, 200));
  EXPECT_EQ(clicks->clicks, 0);
  EXPECT_TRUE(recorder.events.empty());
  tap(Vec2(600, 400));  // the backdrop itself still works
  EXPECT_EQ(recorder.kinds(), "du");
}

TEST_F(UiTest, TopmostWidgetTakesThePress) {
  Button& first = button("First", *canvasObject, Vec2(200, 200));
  Button& second = button("Second", *canvasObject, Vec2(250, 200));
  auto* secondClicks = &engine.createObject("SecondClicks").addComponent<UiTestClicks>();
  // The helper points each button at the shared counter; a separate one shows which of the two was
  // clicked.
  second.onClick[0].target = Ref<GameObject>(secondClicks->gameObject());

  // The buttons span x 150 to 250 and 200 to 300. At 225 they overlap and the later sibling wins;
  // at 160 only the first is there.
  EXPECT_EQ(engine.ui().widgetAt(Vec2(225, 200)), &second.gameObject());
  EXPECT_EQ(engine.ui().widgetAt(Vec2(160, 200)), &first.gameObject());
  tap(Vec2(225, 200));
  EXPECT_EQ(secondClicks->clicks, 1);
  EXPECT_EQ(clicks->clicks, 0);
}

// ---- back key ----

// A screen's back button under a dialog with a backdrop and its own back button; each case changes
// one thing and names the button the back key presses ("" for none).
TEST_F(UiTest, BackKeyPressesTheTopmostMarkedButtonAFingerCouldPress) {
  struct Case {
    const char* name;
    std::function<void(Button& screenBack, GameObject& dialog, Button& dialogBack)> change;
    const char* pressed;
  };
  // A dialog button that cannot be used does not hand the key on to the screen behind, because the
  // backdrop would stop a finger there too. Only when the dialog is hidden or its backdrop lets
  // presses through does ScreenBack become reachable.
  const Case cases[] = {
      {"dialog on top", [](Button&, GameObject&, Button&) {}, "DialogBack"},
      {"dialog hidden", [](Button&, GameObject& d, Button&) { d.setActive(false); }, "ScreenBack"},
      {"dialog's button not interactable",
       [](Button&, GameObject&, Button& b) { b.interactable = false; }, ""},
      {"dialog's button unmarked",
       [](Button&, GameObject&, Button& b) {
         b.gameObject().getComponent<BackKey>()->setEnabled(false);
       },
       ""},
      {"dialog's button off screen",
       [](Button&, GameObject&, Button& b) {
         // The button is 100 wide and anchored at the left edge, so it now spans x -450 to -350.
         b.gameObject().getComponent<RectTransform>()->anchoredPosition = Vec2(-400, 300);
       },
       ""},
      {"backdrop lets presses through, button unmarked",
       [](Button&, GameObject& d, Button& b) {
         d.getComponent<Image>()->raycastTarget = false;
         b.gameObject().getComponent<BackKey>()->setEnabled(false);
       },
       "ScreenBack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an engine of its own, so held keys and changed widgets cannot carry over. The
    // fixture has already registered the click counter's type.
    Engine e;
    e.input().setScreen(1280, 720);
    GameObject& root = e.createObject("Canvas");
    root.addComponent<Canvas>().referenceResolution = Vec2(1280, 720);
    root.addComponent<RectTransform>();
    std::string pressed;
    auto backButton = [&](const std::string& name, GameObject& parent, Vec2 at) -> Button& {
      GameObject& o = e.createObject(name, &parent.transform());
      auto& rt = o.addComponent<RectTransform>();
      rt.anchorMin = rt.anchorMax = Vec2(0);
      rt.anchoredPosition = at;
      rt.sizeDelta = Vec2(100, 60);
      o.addComponent<Image>();
      auto& b = o.addComponent<Button>();
      // The counter's name is derived from the button's, which lets the loop at the end look both
      // up by name.
      auto& counter = e.createObject(name + "Clicks").addComponent<UiTestClicks>();
      b.onClick.push_back({Ref<GameObject>(counter.gameObject()), "UiTestClicks", "Count", {}});
      o.addComponent<BackKey>();
      return b;
    };
    Button& screenBack = backButton("ScreenBack", root, Vec2(100, 650));
    GameObject& dialog = e.createObject("Dialog", &root.transform());
    auto& cover = dialog.addComponent<RectTransform>();
    cover.anchorMin = Vec2(0);
    cover.anchorMax = Vec2(1);
    dialog.addComponent<Image>();
    Button& dialogBack = backButton("DialogBack", dialog, Vec2(640, 200));
    c.change(screenBack, dialog, dialogBack);

    // A frame with the key up comes first, so the widgets are in place and Escape then counts as
    // newly pressed.
    e.step(kUiFrame);
    e.input().setKey(Key::Escape, true);
    for (int frame = 0; frame < 5; ++frame) {
      e.step(kUiFrame);
      // The first character is zero only for the empty name, so this expects the key to be taken
      // exactly when a button is named. It has to stay taken for as long as it is held, or other
      // users of Escape would see the later frames.
      EXPECT_EQ(e.ui().backKeyTaken(), *c.pressed != 0) << "while held, frame " << frame;
    }
    e.input().setKey(Key::Escape, false);
    e.step(kUiFrame);
    EXPECT_FALSE(e.ui().backKeyTaken()) << "let go";
    for (const char* name : {"ScreenBack", "DialogBack"}) {
      const int clicks = e.find(std::string(name) + "Clicks")->getComponent<UiTestClicks>()->clicks;
      // Five held frames must give one click on the named button and none on the other.
      EXPECT_EQ(clicks, std::string(name) == c.pressed ? 1 : 0)
          << name << ", once however long held";
    }
  }
}

TEST_F(UiTest, HigherSortingOrderCanvasIsOnTopWhateverTheCreationOrder) {
  // The second canvas is created later and would win a tie, so a raised order has to override
  // creation order. Lowering it to -1 below swaps the result with no step in between.
  canvas->sortingOrder = 5;
  Button& onTop = button("OnTop", *canvasObject, Vec2(200, 200));
  GameObject& lower = engine.createObject("LowerCanvas");
  lower.addComponent<Canvas>();
  lower.addComponent<RectTransform>();
  Button& below = button("Below", lower, Vec2(200, 200));
  EXPECT_EQ(engine.ui().widgetAt(Vec2(200, 200)), &onTop.gameObject());
  canvas->sortingOrder = -1;
  EXPECT_EQ(engine.ui().widgetAt(Vec2(200, 200)), &below.gameObject());
}

TEST_F(UiTest, ChildGraphicOfAButtonClicksTheButton) {
  Button& b = button("B", *canvasObject, Vec2(200, 200));
  GameObject& label = box("Label", b.gameObject(), Vec2(0.5f), Vec2(0), Vec2(80, 30));
  label.addComponent<Text>().text = "Play";
  // The hit test returns the label, the graphic actually under the pointer; the press then travels
  // up the parents until it finds the button.
  EXPECT_EQ(engine.ui().widgetAt(Vec2(200, 200)), &label);
  tap(Vec2(200, 200));
  EXPECT_EQ(clicks->clicks, 1);
}

TEST_F(UiTest, GraphicThatIsNoRaycastTargetLetsThePressThrough) {
  button("B", *canvasObject, Vec2(200, 200));
  // The overlay is drawn last and covers the whole button, so only its raycast setting lets the
  // tap reach what lies beneath.
  GameObject& overlay = box("Overlay", *canvasObject, Vec2(0), Vec2(200, 200), Vec2(300, 300));
  overlay.addComponent<Image>().raycastTarget = false;
  tap(Vec2(200, 200));
  EXPECT_EQ(clicks->clicks, 1);
}

TEST_F(UiTest, HiddenPanelButtonsReceiveNothing) {
  GameObject& panel = engine.createObject("Panel", &canvasObject->transform());
  Button& b = button("B", panel, Vec2(200, 200));
  // The recorder shares the button's object, so it shows that raw pointer events stop as well as
  // clicks.
  auto& recorder = b.gameObject().addComponent<UiTestRecorder>();
  panel.setActive(false);

  tap(Vec2(200, 200));
  EXPECT_EQ(engine.ui().widgetAt(Vec2(200, 200)), nullptr);
  EXPECT_FALSE(engine.ui().isShownOnScreen(b.gameObject()));
  EXPECT_EQ(clicks->clicks, 0);
  EXPECT_TRUE(recorder.events.empty());

  // Nothing from the hidden period may linger: the next tap gives exactly one click and one press
  // with its release.
  panel.setActive(true);
  tap(Vec2(200, 200));
  EXPECT_EQ(clicks->clicks, 1);
  EXPECT_EQ(recorder.kinds(), "du");
}

TEST_F(UiTest, PanelHiddenMidPressDoesNotClick) {
  GameObject& panel = engine.createObject("Panel", &canvasObject->transform());
  button("B", panel, Vec2(200, 200));
  pointer(Vec2(200, 200), true);
  // The release lands where the button was, so only the hiding can cancel the click.
  panel.setActive(false);
  pointer(Vec2(200, 200), false);
  EXPECT_EQ(clicks->clicks, 0);
}

// ---- drag ----

TEST_F(UiTest, DragReachesTheHandlerAboveThePressedGraphicWithDeltas) {
  GameObject& area = box("Area", *canvasObject, Vec2(0), Vec2(200, 200), Vec2(300, 300));
  // The area has a handler but no graphic, while the picture inside it has a graphic but no
  // handler. The press hits the picture and has to climb to the area.
  auto& recorder = area.addComponent<UiTestRecorder>();
  GameObject& picture = box("Picture", area, Vec2(0.5f), Vec2(0), Vec2(100, 100));
  picture.addComponent<Image>();

  pointer(Vec2(200, 200), true);
  pointer(Vec2(200, 200), true);  // no movement, no drag
  pointer(Vec2(230, 210), true);
  pointer(Vec2(240, 190), true);
  pointer(Vec2(240, 190), false);

  ASSERT_EQ(recorder.kinds(), "dmmu");
  EXPECT_EQ(recorder.events[0].e.position, Vec2(200, 200));
  EXPECT_EQ(recorder.events[1].e.delta, Vec2(30, 10));
  // Deltas run from the previous frame's position, not from the press: (230, 210) to (240, 190) is
  // (10, -20). The press position stays at (200, 200) throughout.
  EXPECT_EQ(recorder.events[2].e.delta, Vec2(10, -20));
  EXPECT_EQ(recorder.events[2].e.position, Vec2(240, 190));
  EXPECT_EQ(recorder.events[2].e.pressPosition, Vec2(200, 200));
  EXPECT_EQ(recorder.events[3].e.position, Vec2(240, 190));
}

TEST_F(UiTest, DragKeepsGoingToThePressedTargetOutsideItsRectangle) {
  GameObject& area = box("Area", *canvasObject, Vec2(0), Vec2(200, 200), Vec2(100, 100));
  area.addComponent<Image>();
  auto& recorder = area.addComponent<UiTestRecorder>();
  GameObject& other = box("Other", *canvasObject, Vec2(0), Vec2(600, 200), Vec2(100, 100));
  other.addComponent<Image>();
  auto& otherRecorder = other.addComponent<UiTestRecorder>();

  pointer(Vec2(200, 200), true);
  // The pointer is now over the other box, but the press still belongs to the first, so the drag
  // and the release both go there.
  pointer(Vec2(600, 200), true);
  pointer(Vec2(600, 200), false);
  EXPECT_EQ(recorder.kinds(), "dmu");
  EXPECT_TRUE(otherRecorder.events.empty());
}

// ---- touches ----

TEST_F(UiTest, TouchesRouteIndependentlyOnlyWithMultiTouch) {
  for (bool multi : {true, false}) {
    SCOPED_TRACE(multi ? "multi-touch" : "single touch");
    auto& left = box("Left", *canvasObject, Vec2(0), Vec2(200, 200), Vec2(100, 100));
    left.addComponent<Image>();
    auto& leftRec = left.addComponent<UiTestRecorder>();
    auto& right = box("Right", *canvasObject, Vec2(0), Vec2(800, 200), Vec2(100, 100));
    right.addComponent<Image>();
    auto& rightRec = right.addComponent<UiTestRecorder>();
    engine.input().multiTouchEnabled = multi;
    // The list describes the fingers down in the coming frame. A finger that drops out of it
    // counts as lifted, so clearing it releases both.
    auto& touches = engine.input().deviceState().touches;

    touches = {{3, Vec2(200, 200)}};
    engine.step(kUiFrame);
    touches = {{3, Vec2(210, 200)}, {7, Vec2(800, 200)}};
    engine.step(kUiFrame);
    // Finger 3 stays where it was and gets no further drag event, which is why its record holds a
    // single "m"; finger 7 moves by 20.
    touches = {{3, Vec2(210, 200)}, {7, Vec2(820, 200)}};
    engine.step(kUiFrame);
    touches.clear();
    engine.step(kUiFrame);

    EXPECT_EQ(leftRec.kinds(), "dmu");
    // The pointer id is the touch's own id, not its place in the list.
    EXPECT_EQ(leftRec.events[0].e.pointerId, 3);
    EXPECT_EQ(rightRec.kinds(), multi ? "dmu" : "");
    if (multi) {
      EXPECT_EQ(rightRec.events[1].e.delta, Vec2(20, 0));
    }
    // The next round puts new boxes in the same two places, so the old ones are taken out of the
    // way.
    left.setActive(false);
    right.setActive(false);
  }
}

// ---- on-screen joystick ----

class JoystickTest : public UiTest {
 protected:
  // The base is centred on (200, 200) and has the graphic that catches presses. The knob is no
  // raycast target, and the stick moves it through the handle reference. The stick keeps its
  // default range, which the tests show to be 100: a drag of 50 reads as 0.5.
  JoystickTest() {
    GameObject& base = box("Stick", *canvasObject, Vec2(0), Vec2(200, 200), Vec2(200, 200));
    base.addComponent<Image>();
    stick = &base.addComponent<Joystick>();
    GameObject& knob = box("Knob", base, Vec2(0.5f), Vec2(0), Vec2(60, 60));
    knob.addComponent<Image>().raycastTarget = false;
    stick->handle = Ref<RectTransform>(knob.getComponent<RectTransform>());
  }
  float h() { return engine.input().getAxis("Horizontal"); }
  float v() { return engine.input().getAxis("Vertical"); }
  Joystick* stick = nullptr;
};

TEST_F(JoystickTest, DragFromCentreDrivesTheAxesAndReleaseResetsThem) {
  pointer(Vec2(200, 200), true);
  EXPECT_FLOAT_EQ(h(), 0);
  pointer(Vec2(250, 200), true);
  EXPECT_FLOAT_EQ(h(), 0.5f);
  EXPECT_FLOAT_EQ(v(), 0);
  // The knob follows the pointer in canvas units, so a half deflection puts it 50 from the centre.
  EXPECT_EQ(stick->handle->anchoredPosition, Vec2(50, 0));
  pointer(Vec2(200, 500), true);  // far past the range: clamped to length 1
  EXPECT_FLOAT_EQ(h(), 0);
  EXPECT_FLOAT_EQ(v(), 1);
  // The offset (300, 400) has length 500, far over the range. It is scaled to length 1 with its
  // direction kept, giving (0.6, 0.8), rather than each axis being cut to 1.
  pointer(Vec2(200 + 300, 200 + 400), true);
  EXPECT_NEAR(h(), 0.6f, 1e-5f);
  EXPECT_NEAR(v(), 0.8f, 1e-5f);
  pointer(Vec2(205, 150), true);  // 0.05 across is inside the dead zone
  EXPECT_FLOAT_EQ(h(), 0);
  // The dead zone works per axis: the small sideways part drops to 0 while the 50 downwards still
  // reads as a full -0.5.
  EXPECT_FLOAT_EQ(v(), -0.5f);
  pointer(Vec2(205, 150), false);
  EXPECT_FLOAT_EQ(h(), 0);
  EXPECT_FLOAT_EQ(v(), 0);
  EXPECT_EQ(stick->handle->anchoredPosition, Vec2(0, 0));
}

TEST_F(JoystickTest, RangeIsInReferencePixels) {
  engine.input().setScreen(2560, 1440);
  // Lets the layout move the stick to its place at the new scale before the press aims at it.
  engine.step(kUiFrame);  // centre is now (400, 400)
  pointer(Vec2(400, 400), true);
  // 100 screen pixels at scale 2 are 50 reference pixels, the same half deflection as at 1x.
  pointer(Vec2(500, 400), true);
  EXPECT_FLOAT_EQ(h(), 0.5f);
}

TEST_F(JoystickTest, CustomAxesAndPressOutsideIgnored) {
  stick->horizontalAxis = "Horizontal_Camera";
  stick->verticalAxis = "Vertical_Camera";
  // Starts and stays outside the base, so the stick must never become held.
  pointer(Vec2(700, 600), true);  // outside the stick
  pointer(Vec2(750, 600), true);
  pointer(Vec2(750, 600), false);
  EXPECT_FALSE(stick->held());
  pointer(Vec2(200, 200), true);
  pointer(Vec2(200, 270), true);
  EXPECT_FLOAT_EQ(engine.input().getAxis("Vertical_Camera"), 0.7f);
  // Vertical movement goes only to the renamed axis; the default one must stay at rest.
  EXPECT_FLOAT_EQ(v(), 0);
}

TEST_F(JoystickTest, HidingTheStickMidDragResetsTheAxes) {
  pointer(Vec2(200, 200), true);
  pointer(Vec2(280, 200), true);
  EXPECT_FLOAT_EQ(h(), 0.8f);
  stick->gameObject().setActive(false);
  // Read with no step after hiding, so switching the object off has to clear the axis itself.
  // Otherwise a value of 0.8 would go on steering with no finger on the stick.
  EXPECT_FLOAT_EQ(h(), 0);
}

TEST_F(UiTest, JoystickButtonHoldsItsVirtualButtonWhilePressed) {
  GameObject& o = box("JumpButton", *canvasObject, Vec2(0), Vec2(1000, 200), Vec2(120, 120));
  // The object has no graphic, so the component alone has to make the rectangle accept presses. No
  // name is set either: "Jump" is its default.
  o.addComponent<JoystickButton>();
  pointer(Vec2(1000, 200), true);
  EXPECT_TRUE(engine.input().getButton("Jump"));
  EXPECT_TRUE(engine.input().getButtonDown("Jump"));
  // The button spans x 940 to 1060 and y 140 to 260, so the finger has moved but is still on it.
  pointer(Vec2(1050, 240), true);
  EXPECT_TRUE(engine.input().getButton("Jump"));
  pointer(Vec2(1050, 240), false);
  EXPECT_FALSE(engine.input().getButton("Jump"));
}

TEST(UiScene, SceneFileWidgetsWorkEndToEnd) {
  // Must come before the load, because the scene text names UiTestClicks as a component type.
  registerUiTestTypes();
  Engine engine;
  engine.input().setScreen(1280, 720);
  std::string error;
  // The scene also checks references made of text: the button's target is an object name, and the
  // stick's handle is a path followed by a component type after the hash sign.
  ASSERT_TRUE(engine.loadSceneText(R"({
    "name": "UiScene",
    "objects": [
      { "name": "Counter", "components": [{ "type": "UiTestClicks" }] },
      { "name": "Canvas", "components": [{ "type": "Canvas", "referenceResolution": [640, 360] },
                                         { "type": "RectTransform" }],
        "children": [
          { "name": "Play", "components": [
              { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
                "anchoredPosition": [100, 100], "sizeDelta": [50, 50] },
              { "type": "Image" },
              { "type": "Button", "onClick": [{ "target": "Counter", "component": "UiTestClicks", "op": "Count" }] }] },
          { "name": "Stick", "components": [
              { "type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0],
                "anchoredPosition": [-100, 100], "sizeDelta": [100, 100] },
              { "type": "Image" },
              { "type": "Joystick", "handleRange": 50, "deadZone": 0, "horizontalAxis": "Horizontal_Camera",
                "handle": "Canvas/Stick/Knob#RectTransform" }],
            "children": [{ "name": "Knob", "components": [{ "type": "RectTransform" }] }] }
        ] }
    ]
  })",
                                   "ui-scene", &error))
      << error;
  // Twice the reference size: Play is centred at (200, 200), the stick at (1080, 200).
  auto pointer = [&](Vec2 at, bool held) {
    engine.input().setPointer(at, held);
    engine.step(kUiFrame);
  };
  pointer(Vec2(200, 200), true);
  pointer(Vec2(200, 200), false);
  EXPECT_EQ(engine.find("Counter")->getComponent<UiTestClicks>()->clicks, 1);

  pointer(Vec2(1080, 200), true);
  pointer(Vec2(1030, 200), true);  // 25 reference pixels left of a 50 range
  EXPECT_FLOAT_EQ(engine.input().getAxis("Horizontal_Camera"), -0.5f);
  // The knob's position is in reference pixels, so 50 screen pixels at scale 2 move it by 25.
  EXPECT_EQ(engine.find("Canvas/Stick/Knob")->getComponent<RectTransform>()->anchoredPosition,
            Vec2(-25, 0));
  pointer(Vec2(1030, 200), false);
  EXPECT_FLOAT_EQ(engine.input().getAxis("Horizontal_Camera"), 0);
}

TEST(UiRegistration, EveryUiFieldIsRegistered) {
  // The names that scene files rely on. Only missing entries fail: a further field on a type goes
  // unnoticed, and an empty list checks just that the type is registered.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"RectTransform", {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"}},
      {"Canvas", {"referenceResolution", "matchWidthOrHeight", "sortingOrder"}},
      {"Image", {"color", "raycastTarget", "sprite", "fillMethod", "fillAmount", "preserveAspect"}},
      {"Text", {"color", "raycastTarget", "text", "fontSize", "alignment"}},
      {"Button", {"interactable", "onClick", "normalColor", "pressedColor", "disabledColor"}},
      {"Joystick", {"handleRange", "deadZone", "horizontalAxis", "verticalAxis", "handle"}},
      {"JoystickButton", {"buttonName"}},
      {"BackKey", {}},
  };
  for (const auto& [type, fields] : expected) {
    const TypeInfo* info = TypeInfo::find(type);
    // ASSERT rather than EXPECT, since the field lookups below go through this pointer.
    ASSERT_NE(info, nullptr) << type;
    for (const std::string& f : fields) EXPECT_NE(info->field(f), nullptr) << type << "." << f;
  }
}

}  // namespace
}  // namespace engine
