/*
 * Checks that the engine survives component hooks that change the world while it is being torn
 * down, and two related hazards: cloning an object into its own tree and extreme time scales. The
 * small components misbehave in onDestroy, and Marker writes its label to a shared event list that
 * the tests compare. Destruction is asked for first and checked after a step, or after the
 * engine's own end.
 */
#include "platform/core/Time.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kHookFrame = Time::kFixedDeltaTime;

// Global so that it outlives the components and engines that write to it; the fixture clears it
// before each test.
std::vector<std::string> g_events;

class Marker : public Component {
 public:
  std::string label = "m";
  void onDestroy() override { g_events.push_back(label + ".destroy"); }
};

// When destroyed, also destroys a component it points at.
class TakesAlong : public Component {
 public:
  Ref<Component> other;
  void onDestroy() override {
    // The target may already be gone, in which case the reference gives null.
    if (Component* c = other.get()) engine().destroy(*c);
  }
};

// Adds a component to its own object while that object is being torn down.
class AddsOnDestroy : public Component {
 public:
  void onDestroy() override { gameObject().addComponent<Marker>().label = "late"; }
};

// Leaves something behind when it goes, as a "game over" effect might.
class SpawnsOnDestroy : public Component {
 public:
  void onDestroy() override {
    engine().createObject("Leftover").addComponent<Marker>().label = "leftover";
  }
};

}  // namespace

class EngineHookSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  Engine engine;
};

TEST_F(EngineHookSafetyTest, DestroyingAComponentOfAnObjectDyingInTheSameFrameIsSafe) {
  GameObject& a = engine.createObject("A");
  GameObject& b = engine.createObject("B");
  Marker& m = b.addComponent<Marker>();
  a.addComponent<TakesAlong>().other = Ref<Component>(m);
  engine.destroy(a);
  engine.destroy(b);
  // Taken before the step, while both objects can still be referred to, so that they can show
  // afterwards that the objects are gone.
  Ref<GameObject> ra(a), rb(b);
  engine.step(kHookFrame);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rb);
  // Exactly one entry: the marker is due both through its object and through the hook of A, yet
  // its own hook must run once.
  EXPECT_EQ(g_events, (std::vector<std::string>{"m.destroy"}));
  engine.step(kHookFrame);
}

TEST_F(EngineHookSafetyTest, ComponentAddedToADyingObjectGoesWithIt) {
  GameObject& a = engine.createObject("A");
  a.addComponent<AddsOnDestroy>();
  // Several more so the component list has to grow when the late one arrives.
  for (int i = 0; i < 3; ++i) a.addComponent<Marker>().label = "m" + std::to_string(i);
  engine.destroy(a);
  engine.step(kHookFrame);
  EXPECT_TRUE(engine.objects().empty());
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "late.destroy"), 1);
  engine.step(kHookFrame);
}

TEST_F(EngineHookSafetyTest, CloneHungInsideItsOwnTreeCopiesTheTreeAsItWas) {
  GameObject& root = engine.createObject("Root");
  GameObject& kid = engine.createObject("Kid", &root.transform());
  // The first pass copies Root with one child and goes from 2 objects to 4. The second copies the
  // grown tree under Kid, from 4 to 8. A copy that also took in itself would break the doubling.
  for (Transform* parent : {&root.transform(), &kid.transform()}) {
    size_t before = engine.objects().size();
    size_t children = root.transform().childCount();
    GameObject& copy = engine.instantiate(root, parent);
    ASSERT_EQ(copy.transform().parent(), parent);
    EXPECT_EQ(copy.transform().childCount(), children);
    EXPECT_EQ(copy.transform().child(0)->gameObject().name, "Kid");
    EXPECT_EQ(engine.objects().size(), 2 * before);
  }
}

TEST_F(EngineHookSafetyTest, ObjectsMadeWhileTheEngineShutsDownAreDestroyedWithTheirHooks) {
  {
    Engine inner;
    inner.createObject("A").addComponent<SpawnsOnDestroy>();
  }
  // Leftover is created while inner is shutting down, and its marker must still get its hook.
  EXPECT_EQ(g_events, (std::vector<std::string>{"leftover.destroy"}));
}

TEST_F(EngineHookSafetyTest, AbsurdTimeScalesAreBoundedSoAFrameStillEnds) {
  struct Case {
    float scale, expected;
  };
  // Infinity is cut to the maximum, while NaN and negative scales become 0. The cases share one
  // engine, so a time that once became infinite would fail the later checks too.
  for (Case c : {Case{1e30f, Time::kMaximumTimeScale}, Case{INFINITY, Time::kMaximumTimeScale},
                 Case{NAN, 0}, Case{-2, 0}, Case{2, 2}}) {
    engine.time().setTimeScale(c.scale);
    EXPECT_EQ(engine.time().timeScale(), c.expected) << c.scale;
    engine.step(Time::kMaximumDeltaTime);
    EXPECT_TRUE(std::isfinite(engine.time().time()));
  }
}
