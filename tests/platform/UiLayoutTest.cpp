// Dialogs, upright places, text fitted to its box, the banner's strip and the layout check, on
// small hand-built interfaces.
#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/LayoutAudit.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Reference resolution and starting screen are both 1280 by 720, so the canvas scale is 1 and
// positions in the tests read directly as pixels, with y growing upwards.
class UiLayoutTest : public ::testing::Test {
 protected:
  UiLayoutTest() {
    engine.input().setScreen(1280, 720);
    canvasObject = &engine.createObject("Canvas");
    Canvas& canvas = canvasObject->addComponent<Canvas>();
    canvas.referenceResolution = Vec2(1280, 720);
    stretch(canvasObject->addComponent<RectTransform>());
  }

  // With the anchors on the parent's opposite corners, sizeDelta is added to the parent's size, so
  // zero means exactly the parent's rectangle.
  static void stretch(RectTransform& rt) {
    rt.anchorMin = Vec2(0, 0);
    rt.anchorMax = Vec2(1, 1);
    rt.sizeDelta = Vec2(0, 0);
  }

  // Both anchors share one point, so sizeDelta is the size itself and pos is the offset from that
  // point, by default the parent's centre.
  GameObject& box(const std::string& name, GameObject& parent, Vec2 pos, Vec2 size,
                  Vec2 anchor = Vec2(0.5f, 0.5f)) {
    GameObject& o = engine.createObject(name, &parent.transform());
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return o;
  }

  GameObject& button(const std::string& name, GameObject& parent, Vec2 pos, Vec2 size) {
    GameObject& o = box(name, parent, pos, size);
    o.addComponent<Image>();
    o.addComponent<Button>();
    return o;
  }

  // A full-screen dialog with a dimmed backdrop and a panel of `size` holding one button.
  GameObject& dialog(const std::string& name, Vec2 size, float backdropAlpha = 0.6f) {
    GameObject& d = engine.createObject(name, &canvasObject->transform());
    stretch(d.addComponent<RectTransform>());
    d.addComponent<Image>().color = Color{0, 0, 0, backdropAlpha};
    d.addComponent<Dialog>();
    GameObject& body = box("Body", d, Vec2(0, 0), size);
    body.addComponent<Image>();
    // A quarter of the panel's height below its middle: 100 down in a panel 400 high.
    button("Ok", body, Vec2(0, -size.y * 0.25f), Vec2(200, 80));
    return d;
  }

  // Lays out first, so a change of screen, anchors or size made just before the call is already in
  // the result.
  Rect rectOf(GameObject& o) {
    engine.ui().layout();
    return o.getComponent<RectTransform>()->screenRect();
  }

  // Runs the whole check afresh and looks for a fragment, so tests need not spell out measurements
  // in the messages.
  bool reports(const std::string& what) {
    for (const std::string& p : auditLayout(engine)) {
      if (p.find(what) != std::string::npos) return true;
    }
    return false;
  }

  Engine engine;
  GameObject* canvasObject = nullptr;
};

// The 0.01 slack absorbs float rounding when a panel is shrunk to touch the edge exactly.
bool inside(Rect r, Rect area) {
  return r.x >= area.x - 0.01f && r.y >= area.y - 0.01f &&
         r.x + r.width <= area.x + area.width + 0.01f &&
         r.y + r.height <= area.y + area.height + 0.01f;
}

TEST_F(UiLayoutTest, OnlyTheDialogDrawnLastIsShownAndTakesPointers) {
  GameObject& lower = dialog("Lower", Vec2(600, 400));
  GameObject& upper = dialog("Upper", Vec2(300, 120));
  GameObject* lowerOk = engine.find("Canvas/Lower/Body/Ok");
  engine.ui().layout();
  EXPECT_TRUE(lower.getComponent<Dialog>()->covered());
  EXPECT_FALSE(upper.getComponent<Dialog>()->covered());
  // The lower dialog's button lies outside the upper panel, under its backdrop only.
  Rect r = rectOf(*lowerOk);
  // This comes to (640, 260). The upper panel spans y 300 to 420, so the point meets only the
  // upper dialog's backdrop, and the backdrop must take the press.
  Vec2 centre(r.x + r.width / 2, r.y + r.height / 2);
  EXPECT_EQ(engine.ui().widgetAt(centre), &upper);
  EXPECT_TRUE(engine.ui().isShownOnScreen(lower)) << "it waits open beneath";

  // No layout call follows, so widgetAt() has to pick up the closed dialog by itself.
  upper.setActive(false);
  EXPECT_EQ(engine.ui().widgetAt(centre), lowerOk) << "closing the top one shows the next";
  EXPECT_FALSE(lower.getComponent<Dialog>()->covered());
}

TEST_F(UiLayoutTest, DialogPanelsCentreInTheSafeAreaAndShrinkToFitIt) {
  struct Case {
    const char* name;
    int width, height;
    Input::Insets insets, reserved;
  };
  const Case cases[] = {
      {"landscape", 1280, 720, {}, {}},
      {"notch and banner", 2340, 1080, {80, 0, 0, 0}, {0, 0, 0, 150}},
      {"upright", 1080, 1920, {}, {0, 0, 0, 135}},
      {"small", 800, 600, {}, {0, 0, 0, 56}},
  };
  GameObject& d = dialog("Wide", Vec2(960, 600));
  GameObject* body = engine.find("Canvas/Wide/Body");
  for (const Case& c : cases) {
    // Screen and both insets are set anew for each case because the input keeps them until they
    // are replaced.
    engine.input().setScreen(c.width, c.height);
    engine.input().setSafeAreaInsets(c.insets);
    engine.input().setReservedInsets(c.reserved);
    const Rect safe = engine.input().safeArea();
    Rect r = rectOf(*body);
    EXPECT_TRUE(inside(r, safe)) << c.name;
    EXPECT_NEAR(r.x + r.width / 2, safe.x + safe.width / 2, 0.5f) << c.name;
    // A panel of 960 by 600 has the ratio 1.6. Keeping it proves that one factor was applied to
    // both width and height.
    EXPECT_NEAR(r.width / r.height, 960.0f / 600.0f, 0.01f) << c.name << ": shrunk, not squeezed";
    EXPECT_EQ(rectOf(d).width, static_cast<float>(c.width)) << c.name << ": the backdrop stays";
  }
}

TEST_F(UiLayoutTest, ReservedStripsLeaveTheSafeAreaButNotTheDevicesOwn) {
  engine.input().setScreen(2340, 1080);
  engine.input().setSafeAreaInsets({80, 0, 0, 0});
  engine.input().setReservedInsets({0, 0, 0, 150});
  EXPECT_EQ(engine.input().safeArea(), (Rect{80, 0, 2260, 930}));
  EXPECT_EQ(engine.input().deviceSafeArea(), (Rect{80, 0, 2260, 1080}));
  engine.input().setScreen(1080, 1920);  // both kept across a size change
  // The same insets on the new size: 1080 - 80 = 1000 wide and 1920 - 150 = 1770 high.
  EXPECT_EQ(engine.input().safeArea(), (Rect{80, 0, 1000, 1770}));
  engine.input().setReservedInsets({});
  EXPECT_EQ(engine.input().safeArea(), engine.input().deviceSafeArea());
}

TEST_F(UiLayoutTest, UprightPlaceAppliesOnlyToScreensTallerThanWide) {
  GameObject& o = box("Card", *canvasObject, Vec2(-300, 0), Vec2(200, 100));
  auto& p = o.addComponent<PortraitRect>();
  p.anchoredPosition = Vec2(0, 200);
  p.sizeDelta = Vec2(300, 100);
  // The centre is 300 left of (640, 360), at (340, 360); taking off half of 200 by 100 gives the
  // corner (240, 310).
  EXPECT_EQ(rectOf(o), (Rect{240, 310, 200, 100}));
  engine.input().setScreen(720, 1280);  // scale 1
  // The upright values now count from the middle (360, 640): the centre is (360, 840), and half of
  // 300 by 100 less gives (210, 790).
  EXPECT_EQ(rectOf(o), (Rect{210, 790, 300, 100}));
  p.setEnabled(false);
  // Disabled, the component leaves the ordinary place in force even on an upright screen: centre
  // (60, 640), partly off the left edge.
  EXPECT_EQ(rectOf(o), (Rect{-40, 590, 200, 100}));
}

TEST(TextFit, KeepsWrapsOrShrinks) {
  const std::string sentence = "Water and blades send you back to the last flag.";
  // The boxes below are fractions of the measured text, so the cases keep their meaning if the
  // font's metrics change.
  const float oneLine = FontMetrics::lineWidth(sentence, 28);
  const float lineHeight = FontMetrics::lineHeight(28);
  ASSERT_GT(oneLine, 200);
  struct Case {
    const char* name;
    Vec2 box;
    bool wrapped, shrunk, fits;
  };
  // At 0.6 of the width the text needs more than one line, and three fit. At 0.8 with room for one
  // line it has to shrink to about 0.8 of 28, still above the floor of 14. A box of 20 by 8 would
  // need less than 14, so the fit is reported as failed.
  const Case cases[] = {
      {"room to spare", Vec2(oneLine + 10, lineHeight + 4), false, false, true},
      {"narrow and tall: lines", Vec2(oneLine * 0.6f, lineHeight * 3), true, false, true},
      {"narrow and one line high: smaller", Vec2(oneLine * 0.8f, lineHeight), false, true, true},
      {"far too small", Vec2(20, 8), false, true, false},
  };
  for (const Case& c : cases) {
    TextFit fit = fitText(sentence, 28, c.box);
    EXPECT_EQ(fit.lines.find('\n') != std::string::npos, c.wrapped) << c.name << ": " << fit.lines;
    EXPECT_EQ(fit.pixelSize < 28, c.shrunk) << c.name;
    EXPECT_EQ(fit.fits, c.fits) << c.name;
    if (c.fits) {
      EXPECT_LE(fit.size.x, c.box.x + 0.5f) << c.name;
      EXPECT_LE(fit.size.y, c.box.y + 0.5f) << c.name;
    }
    EXPECT_GE(fit.pixelSize, 14) << c.name << ": never below half the size";
  }
}

TEST_F(UiLayoutTest, TheCheckFindsCoveredButtonsOverflowingTextAndSeeThroughDialogs) {
  GameObject& a = button("A", *canvasObject, Vec2(0, 0), Vec2(200, 80));
  EXPECT_EQ(auditLayout(engine), std::vector<std::string>{});

  // The strip spans x 590 to 790 and y 340 to 380, right across the middle of button A at (640,
  // 360).
  GameObject& strip = box("Strip", *canvasObject, Vec2(50, 0), Vec2(200, 40));
  strip.addComponent<Image>();
  EXPECT_TRUE(reports("Canvas/A: covered by Canvas/Strip"));
  strip.getComponent<Image>()->raycastTarget = false;  // drawn over, not in the way of a press
  EXPECT_FALSE(reports("covered"));

  GameObject& label = box("Label", *canvasObject, Vec2(0, 200), Vec2(60, 30));
  label.addComponent<Text>().text = "A caption much longer than its box";
  EXPECT_TRUE(reports("Canvas/Label: \"A caption much longer than its box\" needs"));
  label.getComponent<RectTransform>()->sizeDelta = Vec2(900, 60);
  EXPECT_FALSE(reports("Canvas/Label"));

  engine.input().setSafeAreaInsets({0, 0, 0, 100});
  // The safe area now ends at y 620, while the button's centre moves to 690.
  a.getComponent<RectTransform>()->anchoredPosition = Vec2(0, 330);
  EXPECT_TRUE(reports("Canvas/A: outside the safe area"));
  // Switched off so that its own report cannot mix with the dialog checks below.
  a.setActive(false);

  // A dialog over another: the dialogs themselves draw one at a time, so the check sees one.
  GameObject& lower = dialog("Lower", Vec2(600, 400));
  GameObject& upper = dialog("Upper", Vec2(300, 200));
  EXPECT_FALSE(reports("without an opaque backdrop"));
  // Without their Dialog components both are drawn at once, and the upper backdrop's alpha of 0.6
  // lets the lower one show through.
  upper.getComponent<Dialog>()->setEnabled(false);
  lower.getComponent<Dialog>()->setEnabled(false);
  EXPECT_TRUE(reports("Canvas/Upper: drawn over Canvas/Lower without an opaque backdrop"));
  engine.find("Canvas/Upper/Body")->getComponent<Image>()->color.a = 0.9f;
  EXPECT_TRUE(reports("Canvas/Upper/Body: the panel can be seen through"));
}

}  // namespace
}  // namespace engine
