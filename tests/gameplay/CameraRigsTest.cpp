/*
 * Tests two camera components that place their own object relative to another transform.
 * CameraHolder keeps a distance from its Holder and is driven by drags and the scroll wheel;
 * SmoothFollow_Custom trails a target with optional damping. HolderWorld runs one frame in its
 * constructor, so each holder test starts from a placed camera. Input is fed through the context
 * and the result is read from the camera's transform.
 */
#include "gameplay/CameraHolder.h"
#include "gameplay/SmoothFollow_Custom.h"
#include "tests/gameplay/GameplayContext.h"

#include <gtest/gtest.h>

using engine::Vec3;
using gameplay_test::GameplayContext;

TEST(CameraHolder, ClampAngle) {
  struct Case {
    float angle, expected;
  };
  // The angle is brought back by a full turn first and limited afterwards: 400 becomes 40, which
  // is in range, while -400 becomes -40 and is then raised to -20.
  for (Case c : {Case{400, 40}, Case{-30, -20}, Case{100, 80}, Case{-400, -20}, Case{30, 30}}) {
    EXPECT_FLOAT_EQ(CameraHolder::ClampAngle(c.angle, -20, 80), c.expected) << c.angle;
  }
}

namespace {

struct HolderWorld : GameplayContext {
  engine::GameObject* centre;
  engine::GameObject* camObj;
  CameraHolder* holder;
  explicit HolderWorld(float dpi) {
    input().setScreen(2000, 1200, dpi);
    centre = &add("Centre");
    centre->transform().setPosition(Vec3(1, 2, 3));
    camObj = &add("Cam");
    holder = &camObj->addComponent<CameraHolder>();
    holder->Holder = centre->transform();
    step();  // first frame places the camera
  }
  float distance() const {
    return glm::length(camObj->transform().position() - centre->transform().position());
  }
  // A drag frame with the pointer at (x, y) pixels, origin bottom-left.
  void drag(float x, float y) {
    // The vertical axis is held at 0, so any movement of the camera comes from the horizontal drag
    // alone.
    input().setPointer({x, y}, true);
    input().setAxis("Mouse X", 1);
    input().setAxis("Mouse Y", 0);
    step();
  }
};

}  // namespace

TEST(CameraHolder, FirstFramePlacesTheCameraAndScrollingBringsItCloser) {
  HolderWorld w(96);
  EXPECT_NEAR(w.distance(), 5, 1e-4);
  w.input().setAxis("Mouse ScrollWheel", 0.1f);
  w.step();
  EXPECT_NEAR(w.distance(), 3, 1e-4);
  w.input().setAxis("Mouse ScrollWheel", 0.1f);
  // A scroll of 0.1 takes off 2, so 5 goes to 3 and then 1. The lower limit of 2 is applied on the
  // following frame, not on the one that scrolls.
  w.step();  // below 2 for one frame
  EXPECT_NEAR(w.holder->currDistance, 1, 1e-4);
  w.input().setAxis("Mouse ScrollWheel", 0);
  w.step();
  EXPECT_NEAR(w.distance(), 2, 1e-4);
}

TEST(CameraHolder, DragsInTheTopLeftCornerAreIgnoredScaledByDpi) {
  struct Case {
    float dpi;
    float x, fromTop;
    bool moves;
  };
  // A drag is ignored only when it is inside the corner in both directions, here 380 by 250 pixels
  // at 200 dpi. At 400 dpi the corner doubles to 760 by 500; at 96 dpi it does not shrink.
  const Case cases[] = {
      {200, 379, 249, false}, {200, 381, 100, true}, {200, 100, 251, true}, {400, 759, 499, false},
      {400, 761, 100, true},  {400, 500, 501, true}, {96, 379, 249, false}, {96, 381, 249, true},
  };
  for (const Case& c : cases) {
    HolderWorld w(c.dpi);
    Vec3 before = w.camObj->transform().position();
    w.drag(c.x, 1200 - c.fromTop);
    bool moved = glm::length(w.camObj->transform().position() - before) > 1e-4f;
    EXPECT_EQ(moved, c.moves) << c.dpi << " " << c.x << " " << c.fromTop;
    EXPECT_EQ(w.input().cursorLocked, c.moves);
  }
}

TEST(CameraHolder, DragOrbitsAroundTheHolderAtTheSameDistanceAndClampsPitch) {
  HolderWorld w(96);
  w.input().setAxis("Mouse Y", -1);
  // A hundred frames push the pitch well past its limit, so it must stop at 80 without changing
  // the distance.
  for (int i = 0; i < 100; ++i) {
    w.input().setPointer({1000, 600}, true);
    w.step();
  }
  EXPECT_NEAR(w.distance(), 5, 1e-3);
  EXPECT_NEAR(w.camObj->transform().eulerAngles().x, 80, 1e-2);
  w.input().setPointer({1000, 600}, false);
  w.step();
  EXPECT_TRUE(w.input().cursorVisible);
  EXPECT_FALSE(w.input().cursorLocked);
}

TEST(SmoothFollow, NoDampingKeepsHeadingAndHeightFollowingOnlyHorizontally) {
  GameplayContext w;
  engine::GameObject& target = w.add("Target");
  engine::GameObject& camObj = w.add("Cam");
  camObj.transform().setPosition(Vec3(0, 7, -10));
  auto& f = camObj.addComponent<SmoothFollow_Custom>();
  f.target = target.transform();
  for (int i = 0; i < 50; ++i) {
    target.transform().setPosition(Vec3(i * 0.1f, i * 0.2f, i * 0.3f));
    target.transform().setEulerAngles(Vec3(0, i * 5.0f, 0));
    w.step();
  }
  // The target ends at (4.9, 9.8, 14.7), turned by 245 degrees, so the camera should be at (4.9,
  // 7, 4.7) and still face along +Z.
  Vec3 t = target.transform().position();
  Vec3 c = camObj.transform().position();
  EXPECT_NEAR(c.y, 7, 1e-4);    // height kept
  EXPECT_NEAR(c.x, t.x, 1e-4);  // heading 0 kept: straight behind along -Z
  EXPECT_NEAR(c.z, t.z - 10, 1e-4);
  EXPECT_NEAR(camObj.transform().eulerAngles().y, 0, 1e-3);
}

TEST(SmoothFollow, DampingTurnsBehindTheTarget) {
  GameplayContext w;
  engine::GameObject& target = w.add("Target");
  target.transform().setEulerAngles(Vec3(0, 90, 0));
  engine::GameObject& camObj = w.add("Cam");
  auto& f = camObj.addComponent<SmoothFollow_Custom>();
  f.target = target.transform();
  f.rotationDamping = 3;
  f.heightDamping = 2;
  w.step(300);
  Vec3 c = camObj.transform().position();
  // The target at the origin faces +X, so behind it means x = -10, with the camera 5 above it once
  // the damping has settled.
  EXPECT_NEAR(c.x, -10, 1e-2);
  EXPECT_NEAR(c.y, 5, 1e-2);
  EXPECT_NEAR(c.z, 0, 1e-2);
}

TEST(SmoothFollow, WithoutTargetNothingMoves) {
  GameplayContext w;
  engine::GameObject& camObj = w.add("Cam");
  camObj.transform().setPosition(Vec3(1, 2, 3));
  camObj.addComponent<SmoothFollow_Custom>();
  w.step(5);
  EXPECT_EQ(camObj.transform().position(), Vec3(1, 2, 3));
}
