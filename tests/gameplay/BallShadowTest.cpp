/*
 * Checks a shadow object that follows a ball: where it lies, how it shrinks and fades, and when it
 * is not drawn. ShadowWorld builds the scene in its constructor, ballAt moves the ball and lets
 * frames run, and the tests then read the outcome from the shadow's transform and renderer.
 * Gravity is off for the ball, so it stays at the height a test gives it.
 */
#include "gameplay/BallShadow.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

using engine::Vec3;

namespace {

// A deck with its top at y = 0 beside open water-free air, a tilted ramp, and a floating ball the
// shadow follows.
struct ShadowWorld : tiderun::test::SceneTestContext {
  // Members are initialised in the order they are declared, so ball and shadowObject must stay
  // above the components that are added to them.
  engine::GameObject& ball = add("Ball");
  engine::Rigidbody& body = ball.addComponent<engine::Rigidbody>();
  engine::GameObject& shadowObject = add("Shadow");
  engine::MeshRenderer& renderer = shadowObject.addComponent<engine::MeshRenderer>();
  std::shared_ptr<engine::Material> shared = std::make_shared<engine::Material>();
  BallShadow* shadow = nullptr;

  ShadowWorld() {
    engine::GameObject& deck = add("Deck");
    deck.transform().setPosition(Vec3(0, -0.5f, 0));
    deck.addComponent<engine::BoxCollider>().size = Vec3(10, 1, 10);
    engine::GameObject& ramp = add("Ramp");
    ramp.transform().setPosition(Vec3(20, -0.5f, 0));
    ramp.transform().setEulerAngles(Vec3(0, 0, 30));
    ramp.addComponent<engine::BoxCollider>().size = Vec3(10, 1, 10);
    ball.addComponent<engine::SphereCollider>().radius = 0.5f;
    body.useGravity = false;
    shared->color = engine::Color{0, 0, 0, 0.5f};
    renderer.mesh = std::make_shared<engine::Mesh>();
    renderer.setMaterial(shared);
    shadow = &shadowObject.addComponent<BallShadow>();
    shadow->target = ball.transform();
    shadow->opacity = 0.5f;
    shadow->maxHeight = 6;
  }
  void ballAt(Vec3 p) {
    ball.transform().setPosition(p);
    step(3);
  }
  float alpha() const { return renderer.material()->color.a; }
  float scale() const { return shadowObject.transform().localScale().x; }
};

}  // namespace

TEST(BallShadow, LiesOnTheDeckBelowAndShrinksAndFadesWithTheBallsHeight) {
  ShadowWorld w;
  // Both values fall linearly up to maxHeight, which is 6. At height 3 the alpha is 0.5 * (1 -
  // 3/6) = 0.25, while the scale loses half as large a share: 0.1 * (1 - 0.5 * 3/6) = 0.075.
  struct Case {
    float height;  // of the ball's bottom over the deck
    float alpha;
    float scale;
  } cases[] = {{0, 0.5f, 0.1f}, {3, 0.25f, 0.075f}, {5.4f, 0.05f, 0.055f}};
  for (const Case& c : cases) {
    w.ballAt(Vec3(1, 0.5f + c.height, 2));
    EXPECT_TRUE(w.renderer.enabled()) << c.height;
    Vec3 p = w.shadowObject.transform().position();
    EXPECT_NEAR(p.x, 1, 1e-3) << c.height;
    EXPECT_NEAR(p.z, 2, 1e-3) << c.height;
    EXPECT_NEAR(p.y, 0, 0.05f) << c.height;
    EXPECT_NEAR(w.alpha(), c.alpha, 1e-3) << c.height;
    EXPECT_NEAR(w.scale(), c.scale, 1e-3) << c.height;
  }
  EXPECT_FLOAT_EQ(w.shared->color.a, 0.5f) << "the scene's material is not faded";
}

TEST(BallShadow, LiesAlongASlopeAndGoesWhenNothingIsBelowOrTheBallIsHidden) {
  ShadowWorld w;
  w.ballAt(Vec3(20, 4, 0));
  ASSERT_TRUE(w.renderer.enabled());
  Vec3 up = w.shadowObject.transform().up();
  EXPECT_NEAR(glm::degrees(std::acos(up.y)), 30, 0.5f);
  // Out over the void, and too high over the deck.
  w.ballAt(Vec3(50, 1, 0));
  EXPECT_FALSE(w.renderer.enabled());
  // The ball's bottom is at 9 - 0.5 = 8.5 here, beyond the maxHeight of 6. At y = 1 it is only 0.5
  // up, so the shadow has to come back.
  w.ballAt(Vec3(0, 9, 0));
  EXPECT_FALSE(w.renderer.enabled());
  w.ballAt(Vec3(0, 1, 0));
  EXPECT_TRUE(w.renderer.enabled());
  w.ball.setActive(false);
  w.step(2);
  EXPECT_FALSE(w.renderer.enabled());
}
