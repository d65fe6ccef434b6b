// The camera check of the autoplay runs: what counts as the way being in view, and the shipped
// chase view keeping it in view on the courses that bend most.
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "tests/support/SceneTestContext.h"

#include "autoplay/CameraCheck.h"
#include "autoplay/CourseBot.h"
#include <gtest/gtest.h>

using engine::Vec3;
using tiderun::test::SceneTestContext;

TEST(CameraCheck, APointIsSeenOnlyInsideTheViewAndWithNothingSolidBeforeIt) {
  SceneTestContext ctx;
  // A camera at the origin looking along +Z, 60 degrees high; a deck below, a wall to the right,
  // a ball the check is told to look past.
  auto& camera = ctx.add<engine::Camera>("Camera");
  camera.fieldOfView = 60;
  engine::GameObject& deck = ctx.add("Deck");
  deck.transform().setPosition(Vec3(0, -2.25f, 10));
  deck.addComponent<engine::BoxCollider>().size = Vec3(4, 0.5f, 20);
  engine::GameObject& wall = ctx.add("Wall");
  wall.transform().setPosition(Vec3(3, 0, 8));
  wall.addComponent<engine::BoxCollider>().size = Vec3(1, 6, 1);
  engine::GameObject& ball = ctx.add("Ball");
  ball.transform().setPosition(Vec3(0, -1, 4));
  ball.addComponent<engine::SphereCollider>().radius = 0.5f;
  auto& body = ball.addComponent<engine::Rigidbody>();
  body.useGravity = false;
  ctx.step();

  using S = CameraCheck::Sight;
  struct Case {
    Vec3 point;
    S sight;
    const char* why;
  } cases[] = {
      {Vec3(0, -1.5f, 12), S::Seen, "on the deck ahead"},
      {Vec3(0, -1.5f, 6), S::Seen, "past the ball the check looks through"},
      {Vec3(0, -1.99f, 14), S::Seen, "resting on the deck's top"},
      {Vec3(6, -1.5f, 14), S::Hidden, "behind the wall"},
      {Vec3(0, 0, -5), S::OutOfView, "behind the camera"},
      {Vec3(16, 0, 10), S::OutOfView, "wider than 16:9 shows"},
      {Vec3(0, 0, 2000), S::OutOfView, "past the far plane"},
  };
  for (const Case& c : cases) {
    std::string by;
    EXPECT_EQ(CameraCheck::sight(ctx.engine(), camera, c.point, CameraCheck::kAspect, &body, &by),
              c.sight)
        << c.why;
    if (c.sight == S::Hidden) {
      EXPECT_EQ(by, "Wall");
    }
  }
  // Not looked past, the ball hides what lies behind it.
  EXPECT_EQ(
      CameraCheck::sight(ctx.engine(), camera, Vec3(0, -1.5f, 6), CameraCheck::kAspect, nullptr),
      S::Hidden);
}

TEST(CameraCheck, TheChaseViewShowsTheWayRoundTheBendsOfTheCoursesThatTurnMost) {
  for (int course : {2, 12, 24, 28}) {
    SceneTestContext ctx;
    ctx.input().setScreen(1280, 720);
    ctx.store().setInt("PolicyAccept", 1);
    ctx.store().setInt("HowToPlay", 1);
    ctx.store().setInt("MySelected_Level", course - 1);
    ASSERT_TRUE(ctx.loadFile("scenes/gameplay.json"));
    CourseBot bot(ctx.engine());
    CameraCheck check(ctx.engine(), bot);
    for (int i = 0; i < 120 * 60 && bot.state() != CourseBot::State::Finished &&
                    bot.state() != CourseBot::State::Failed;
         ++i) {
      check.frame();
      bot.frame();
      ctx.step();
    }
    ASSERT_EQ(bot.state(), CourseBot::State::Finished) << "course " << course;
    EXPECT_GT(check.frames(), 600) << "course " << course;
    EXPECT_GE(check.seenShare(), 0.95f) << "course " << course << ": " << check.summary();
  }
}
