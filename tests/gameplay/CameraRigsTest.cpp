#include "gameplay/CameraHolder.h"
#include "gameplay/SmoothFollow_Custom.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"

#include <gtest/gtest.h>

using engine::Vec3;

TEST(CameraHolder, ClampAngle) {
  struct Case {
    float angle, expected;
  };
  for (Case c : {Case{400, 40}, Case{-30, -20}, Case{100, 80}, Case{-400, -20}, Case{30, 30}}) {
    EXPECT_FLOAT_EQ(CameraHolder::ClampAngle(c.angle, -20, 80), c.expected) << c.angle;
  }
}

namespace {

struct HolderWorld {
  engine::Engine eng;
  engine::GameObject* centre;
  engine::GameObject* camObj;
  CameraHolder* holder;
  explicit HolderWorld(float dpi) {
    engine::Log::setEcho(false);
    eng.input().setScreen(2000, 1200, dpi);
    centre = &eng.createObject("Centre");
    centre->transform().setPosition(Vec3(1, 2, 3));
    camObj = &eng.createObject("Cam");
    holder = &camObj->addComponent<CameraHolder>();
    holder->Holder = centre->transform();
    eng.step(0.02f);  // first frame places the camera
  }
  float distance() const {
    return glm::length(camObj->transform().position() - centre->transform().position());
  }
  // A drag frame with the pointer at (x, y) pixels, origin bottom-left.
  void drag(float x, float y) {
    eng.input().setPointer({x, y}, true);
    eng.input().setAxis("Mouse X", 1);
    eng.input().setAxis("Mouse Y", 0);
    eng.step(0.02f);
  }
};

}  // namespace

TEST(CameraHolder, FirstFramePlacesTheCameraAndScrollingBringsItCloser) {
  HolderWorld w(96);
  EXPECT_NEAR(w.distance(), 5, 1e-4);
  w.eng.input().setAxis("Mouse ScrollWheel", 0.1f);
  w.eng.step(0.02f);
  EXPECT_NEAR(w.distance(), 3, 1e-4);
  w.eng.input().setAxis("Mouse ScrollWheel", 0.1f);
  w.eng.step(0.02f);  // below 2 for one frame
  EXPECT_NEAR(w.holder->currDistance, 1, 1e-4);
  w.eng.input().setAxis("Mouse ScrollWheel", 0);
  w.eng.step(0.02f);
  EXPECT_NEAR(w.distance(), 2, 1e-4);
}

TEST(CameraHolder, DragsInTheTopLeftCornerAreIgnoredScaledByDpi) {
  struct Case {
    float dpi;
    float x, fromTop;
    bool moves;
  };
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
    EXPECT_EQ(w.eng.input().cursorLocked, c.moves);
  }
}

TEST(CameraHolder, DragOrbitsAroundTheHolderAtTheSameDistanceAndClampsPitch) {
  HolderWorld w(96);
  w.eng.input().setAxis("Mouse Y", -1);
  for (int i = 0; i < 100; ++i) {
    w.eng.input().setPointer({1000, 600}, true);
    w.eng.step(0.02f);
  }
  EXPECT_NEAR(w.distance(), 5, 1e-3);
  EXPECT_NEAR(w.camObj->transform().eulerAngles().x, 80, 1e-2);
  w.eng.input().setPointer({1000, 600}, false);
  w.eng.step(0.02f);
  EXPECT_TRUE(w.eng.input().cursorVisible);
  EXPECT_FALSE(w.eng.input().cursorLocked);
}

TEST(SmoothFollow, NoDampingKeepsHeadingAndHeightFollowingOnlyHorizontally) {
  engine::Engine eng;
  engine::GameObject& target = eng.createObject("Target");
  engine::GameObject& camObj = eng.createObject("Cam");
  camObj.transform().setPosition(Vec3(0, 7, -10));
  auto& f = camObj.addComponent<SmoothFollow_Custom>();
  f.target = target.transform();
  for (int i = 0; i < 50; ++i) {
    target.transform().setPosition(Vec3(i * 0.1f, i * 0.2f, i * 0.3f));
    target.transform().setEulerAngles(Vec3(0, i * 5.0f, 0));
    eng.step(0.02f);
  }
  Vec3 t = target.transform().position();
  Vec3 c = camObj.transform().position();
  EXPECT_NEAR(c.y, 7, 1e-4);    // height kept
  EXPECT_NEAR(c.x, t.x, 1e-4);  // heading 0 kept: straight behind along -Z
  EXPECT_NEAR(c.z, t.z - 10, 1e-4);
  EXPECT_NEAR(camObj.transform().eulerAngles().y, 0, 1e-3);
}

TEST(SmoothFollow, DampingTurnsBehindTheTarget) {
  engine::Engine eng;
  engine::GameObject& target = eng.createObject("Target");
  target.transform().setEulerAngles(Vec3(0, 90, 0));
  engine::GameObject& camObj = eng.createObject("Cam");
  auto& f = camObj.addComponent<SmoothFollow_Custom>();
  f.target = target.transform();
  f.rotationDamping = 3;
  f.heightDamping = 2;
  eng.stepFrames(300, 0.02f);
  Vec3 c = camObj.transform().position();
  EXPECT_NEAR(c.x, -10, 1e-2);
  EXPECT_NEAR(c.y, 5, 1e-2);
  EXPECT_NEAR(c.z, 0, 1e-2);
}

TEST(SmoothFollow, WithoutTargetNothingMoves) {
  engine::Engine eng;
  engine::GameObject& camObj = eng.createObject("Cam");
  camObj.transform().setPosition(Vec3(1, 2, 3));
  camObj.addComponent<SmoothFollow_Custom>();
  eng.stepFrames(5, 0.02f);
  EXPECT_EQ(camObj.transform().position(), Vec3(1, 2, 3));
}
