// The autoplay bot on a shipped course: it finishes the course as stored, and a route that leads
// into the water is reported with the course, the point and where the ball went down.
#include "platform/core/Transform.h"
#include "shell/LevelManager.h"
#include "tests/support/SceneTestContext.h"

#include "autoplay/CourseBot.h"
#include <gtest/gtest.h>

using tiderun::test::SceneTestContext;

namespace {

struct BotRun {
  SceneTestContext ctx;
  std::vector<std::string> lines;
  std::unique_ptr<CourseBot> bot;

  BotRun() {
    ctx.input().setScreen(1280, 720);
    ctx.store().setInt("PolicyAccept", 1);
    ctx.store().setInt("HowToPlay", 1);
    ctx.store().setInt("MySelected_Level", 0);
    EXPECT_TRUE(ctx.loadFile("scenes/gameplay.json"));
    bot = std::make_unique<CourseBot>(ctx.engine(),
                                      [this](const std::string& l) { lines.push_back(l); });
  }
  // Plays until the bot has a verdict or `seconds` have passed.
  CourseBot::State play(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / SceneTestContext::kFrame); ++i) {
      bot->frame();
      CourseBot::State s = bot->state();
      if (s == CourseBot::State::Finished || s == CourseBot::State::Failed) return s;
      ctx.step();
    }
    return bot->state();
  }
  std::string log() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

}  // namespace

TEST(CourseBot, FinishesTheFirstCourseAlongItsRoute) {
  BotRun run;
  ASSERT_EQ(run.play(60), CourseBot::State::Finished) << run.log();
  EXPECT_EQ(run.bot->falls(), 0);
  EXPECT_FALSE(run.bot->timed());
  EXPECT_GT(run.bot->playSeconds(), 3.0f) << "it rolled the course, it did not appear in the boat";
  EXPECT_LE(run.bot->playSeconds(), run.bot->limitSeconds());
  auto* lm = run.ctx.component<LevelManager>("Controller");
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->Attempt, 0);
}

TEST(CourseBot, ARouteIntoTheWaterIsReportedWhereTheBallWentDown) {
  BotRun run;
  engine::GameObject* point = run.ctx.object("Levels_Container/Course01/Route/R01");
  ASSERT_NE(point, nullptr);
  // Off the side of the deck, over open water.
  point->transform().setPosition(point->transform().position() + engine::Vec3(12, 0, 0));
  ASSERT_EQ(run.play(90), CourseBot::State::Failed) << run.log();
  EXPECT_EQ(run.bot->falls(), 3);
  std::string where = run.bot->describe();
  EXPECT_EQ(where.rfind("Course01, route point 1 of ", 0), 0u) << where;
  EXPECT_NE(where.find("(R01), ball at ("), std::string::npos) << where;
  EXPECT_NE(run.log().find("fell at ("), std::string::npos) << run.log();
  EXPECT_NE(run.log().find("resuming at point 0"), std::string::npos) << run.log();
}
