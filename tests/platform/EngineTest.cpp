/*
 * Steps a game engine by hand, one frame of chosen length at a time, and checks what components,
 * routines, deferred calls and object handles see of it. Probe components append hook names to a
 * shared list or note the clock when a wait ends; a test compares the list, then clears it so that
 * the next comparison covers just the next step. The transform tests build or compute poses
 * directly and step no frames, since poses follow their parents at once.
 */
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = Time::kFixedDeltaTime;  // one frame, one physics step

// Shared by all Recorders, so the order of entries is the order of calls across components; SetUp
// empties it because it outlives a single test.
std::vector<std::string> g_calls;

// Records every hook it receives, tagged with its name.
class Recorder : public Component {
 public:
  static void bindType(TypeBuilder<Recorder>& t);
  std::string label = "r";
  void onCreate() override { g_calls.push_back(label + ".create"); }
  void onEnable() override { g_calls.push_back(label + ".enable"); }
  void onDisable() override { g_calls.push_back(label + ".disable"); }
  void onStart() override { g_calls.push_back(label + ".start"); }
  void onUpdate() override { g_calls.push_back(label + ".update"); }
  void onFixedUpdate() override { g_calls.push_back(label + ".fixed"); }
  void onLateUpdate() override { g_calls.push_back(label + ".late"); }
  void onDestroy() override { g_calls.push_back(label + ".destroy"); }
  void Ping() { g_calls.push_back(label + ".ping"); }

  // The code before the first co_await runs inside startRoutine; nextFrame then resumes between
  // the updates and the late updates, and endOfFrame after the late updates of that same frame.
  Routine everyPhase() {
    g_calls.push_back(label + ".routine-start");
    co_await nextFrame();
    g_calls.push_back(label + ".routine-next");
    co_await endOfFrame();
    g_calls.push_back(label + ".routine-end-of-frame");
  }
};

// Overrides nothing but the update: the engine must never call the other phases for it.
class UpdateOnly : public Component {
 public:
  int updates = 0;
  void onUpdate() override { ++updates; }
};

class Waiter : public Component {
 public:
  static void bindType(TypeBuilder<Waiter>& t);
  // -1 means the wait has not ended: clock times start at 0, so a value below zero tells that the
  // routine has not resumed.
  double scaledAt = -1, realAt = -1;
  int steps = 0;
  Routine scaled(float s) {
    co_await waitSeconds(s);
    scaledAt = engine().time().time();
  }
  Routine real(float s) {
    co_await waitRealSeconds(s);
    realAt = engine().time().realtimeSinceStartup();
  }
  // Has no end of its own, so it stops counting when the engine ends it. The first count happens
  // in startRoutine, before a frame has run.
  Routine counting() {
    for (;;) {
      ++steps;
      co_await nextFrame();
    }
  }
  void Tick() { ++steps; }
};

}  // namespace

void Recorder::bindType([[maybe_unused]] TypeBuilder<Recorder>& t) {
  t.op("Ping", &Recorder::Ping);
}
void Waiter::bindType([[maybe_unused]] TypeBuilder<Waiter>& t) { t.op("Tick", &Waiter::Tick); }

// Types of this file only, registered by the tests that load scenes naming them.
static void registerEngineTestTypes() {
  // Runs before each fixture test in the same process, so registering the same name again must be
  // accepted.
  registerComponent<Recorder>("Recorder");
  registerComponent<Waiter>("Waiter");
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerEngineTestTypes();
    g_calls.clear();
  }
  Engine engine;
};

TEST_F(EngineTest, OneFrameRunsThePhasesInOrder) {
  GameObject& o = engine.createObject("A");
  auto& r = o.addComponent<Recorder>();
  // Adding to an active object runs onCreate and onEnable inside addComponent; onStart waits for
  // the first frame.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.create", "r.enable"}));
  g_calls.clear();

  // A frame as long as one physics step runs exactly one.
  engine.step(kFrame);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.start", "r.fixed", "r.update", "r.late"}));

  g_calls.clear();
  r.startRoutine(r.everyPhase());
  // Even a delay of 0 puts the call off to the next frame: the list below holds no ping yet.
  r.invoke("Ping", 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.routine-start"}));
  g_calls.clear();
  engine.step(kFrame);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.fixed", "r.update", "r.ping", "r.routine-next",
                                               "r.late", "r.routine-end-of-frame"}));
}

TEST_F(EngineTest, HooksNotOverriddenAreNotListed) {
  EXPECT_EQ(TypeInfo::of<UpdateOnly>().hooks, kHookUpdate);
  // The mask covers the phases that repeat while running: Recorder also overrides onCreate,
  // onStart and others, yet just three bits are expected.
  EXPECT_EQ(TypeInfo::of<Recorder>().hooks, kHookUpdate | kHookFixedUpdate | kHookLateUpdate);
  auto& u = engine.createObject().addComponent<UpdateOnly>();
  engine.stepFrames(3);
  EXPECT_EQ(u.updates, 3);
}

TEST_F(EngineTest, PhysicsStepsFollowScaledTime) {
  engine.createObject().addComponent<Recorder>();
  auto fixedSteps = [] { return std::count(g_calls.begin(), g_calls.end(), "r.fixed"); };
  // A physics step is 0.02 s, so two of these frames make one step: time too short for a step is
  // carried over, not dropped.
  engine.stepFrames(10, 0.01f);  // 0.1 s -> 5 steps
  EXPECT_EQ(fixedSteps(), 5);
  g_calls.clear();
  // 1/3 divided by 0.02 is 16.67, and just whole steps run. Without the clamp, 2 s would need 100.
  engine.step(2.0f);  // clamped to 1/3 s -> 16 steps
  EXPECT_EQ(fixedSteps(), 16);
  g_calls.clear();
  engine.time().setTimeScale(0);
  engine.stepFrames(10, 0.05f);
  EXPECT_EQ(fixedSteps(), 0);
}

TEST_F(EngineTest, TimeScaleZeroFreezesScaledWaitsAndDeferredCallsButNotRealWaits) {
  auto& w = engine.createObject().addComponent<Waiter>();
  w.startRoutine(w.scaled(0.5f));
  w.startRoutine(w.real(0.5f));
  w.invoke("Tick", 0.5f);
  engine.time().setTimeScale(0);
  // 100 frames of real time. The scaled clock stands still, so the half-second wait and the
  // deferred call, both due on it, make no progress.
  engine.stepSeconds(2.0f, kFrame);
  EXPECT_LT(w.scaledAt, 0);
  EXPECT_EQ(w.steps, 0);
  // A wait ends on a frame, so it may be late by up to one: the tolerance is one 0.02 s frame and
  // a little more.
  EXPECT_NEAR(w.realAt, 0.5, 0.021);
  engine.time().setTimeScale(1);
  engine.stepSeconds(0.5f, kFrame);
  // Near 0.5 rather than 2.5, because the two frozen seconds were not added to the scaled clock.
  EXPECT_NEAR(w.scaledAt, 0.5, 0.021);
  EXPECT_EQ(w.steps, 1);
}

TEST_F(EngineTest, ScaledWaitResumesInTheFirstFrameAtOrPastItsTime) {
  auto& w = engine.createObject().addComponent<Waiter>();
  w.startRoutine(w.scaled(0.1f));
  // Four frames give 0.08 s, short of the 0.1 s asked for; the fifth brings the sum to 0.1, where
  // float rounding could leave it a hair below.
  engine.stepFrames(4, kFrame);
  EXPECT_LT(w.scaledAt, 0);
  engine.step(kFrame);  // 0.1 s reached in this frame despite float steps
  EXPECT_NEAR(w.scaledAt, 0.1, 1e-5);
}

TEST_F(EngineTest, DestroyTakesEffectAtTheEndOfTheFrameAndEmptiesHandles) {
  GameObject& parent = engine.createObject("Parent");
  GameObject& child = engine.createObject("Child", &parent.transform());
  auto& r = child.addComponent<Recorder>();
  Ref<GameObject> parentRef(parent), childRef(child);
  Ref<Recorder> recRef(r);
  engine.step(kFrame);
  g_calls.clear();

  engine.destroy(parent);
  EXPECT_TRUE(parentRef) << "still there until the end of the frame";
  EXPECT_TRUE(recRef);
  engine.step(kFrame);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(recRef);
  // A doomed object takes no further part: no fixed, update or late call appears, although a whole
  // frame ran. The child goes with its parent.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.disable", "r.destroy"}));
  EXPECT_EQ(engine.find("Parent"), nullptr);
}

TEST_F(EngineTest, DestroyingInsideAHookIsSafe) {
  class SelfDestroyer : public Component {
   public:
    void onUpdate() override { engine().destroy(gameObject()); }
  };
  // Several objects, so that an onUpdate asks for a removal while the engine still has others to
  // go through; removal therefore has to wait until the updates are over.
  for (int i = 0; i < 5; ++i) engine.createObject("x").addComponent<SelfDestroyer>();
  engine.stepFrames(2);
  EXPECT_TRUE(engine.objects().empty());
}

TEST_F(EngineTest, HidingAnObjectDisablesItsComponentsAndEndsTheirRoutines) {
  GameObject& root = engine.createObject("Root");
  GameObject& leaf = engine.createObject("Leaf", &root.transform());
  auto& w = leaf.addComponent<Waiter>();
  auto& r = leaf.addComponent<Recorder>();
  w.startRoutine(w.counting());
  engine.stepFrames(2);
  int before = w.steps;
  g_calls.clear();

  // Hiding acts inside the call, not at the end of the frame, and reaches down the tree: leaf
  // itself was not switched off, yet it counts as inactive.
  root.setActive(false);
  EXPECT_FALSE(leaf.activeInHierarchy());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.disable"}));
  engine.stepFrames(3);
  EXPECT_EQ(w.steps, before);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.update"), 0);

  root.setActive(true);
  engine.stepFrames(2);
  EXPECT_EQ(w.steps, before) << "a routine ended by hiding does not come back";
  // The list was not cleared since hiding, so 2 also shows that the hidden frames added none:
  // components resume, their routines do not.
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.update"), 2);
  (void)r;
}

TEST_F(EngineTest, ComponentOnAHiddenObjectIsCreatedWhenFirstShown) {
  GameObject& o = engine.createObject("Hidden");
  o.setActive(false);
  o.addComponent<Recorder>();
  // On a hidden object addComponent runs no hook at all, not even onCreate.
  EXPECT_TRUE(g_calls.empty());
  engine.step(kFrame);
  EXPECT_TRUE(g_calls.empty());
  o.setActive(true);
  engine.step(kFrame);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.create", "r.enable", "r.start", "r.fixed",
                                               "r.update", "r.late"}));
}

TEST_F(EngineTest, DeferredCallOfAnUnknownOperationIsLogged) {
  LogCapture log;
  auto& w = engine.createObject().addComponent<Waiter>();
  w.invoke("Nope", 0.1f);
  engine.stepSeconds(0.2f, kFrame);
  EXPECT_TRUE(log.contains("Waiter has no operation Nope"));
}

TEST_F(EngineTest, CloneCopiesTheTreeAndPointsInnerReferencesAtTheCopy) {
  class Holder : public Component {
   public:
    Ref<GameObject> target;
    int value = 0;
  };
  static bool registered =
      TypeInfo::registerType<Holder>("EngineTestHolder", [](TypeBuilderBase& b) {
        // Naming the field lets the copy find the reference and redirect it; value is not named
        // and is still copied, as the 7 below shows.
        static_cast<TypeBuilder<Holder>&>(b).field("target", &Holder::target);
      });
  (void)registered;
  GameObject& outside = engine.createObject("Outside");
  GameObject& root = engine.createObject("Root");
  GameObject& inner = engine.createObject("Inner", &root.transform());
  auto& h = root.addComponent<Holder>();
  h.target = Ref<GameObject>(inner);
  h.value = 7;
  auto& h2 = inner.addComponent<Holder>();
  h2.target = Ref<GameObject>(outside);

  GameObject& copy = engine.instantiate(root, Vec3(5, 0, 0), math::identity());
  auto* ch = copy.getComponent<Holder>();
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->value, 7);
  ASSERT_EQ(copy.transform().childCount(), 1u);
  GameObject& copyInner = copy.transform().child(0)->gameObject();
  EXPECT_EQ(ch->target.get(), &copyInner);
  // Objects outside the copied tree have no twin, so a reference to them stays as it was.
  EXPECT_EQ(copyInner.getComponent<Holder>()->target.get(), &outside);
  EXPECT_FLOAT_EQ(copyInner.transform().position().x, 5.0f);
}

TEST_F(EngineTest, FindByNamePathAndTagSeesActiveObjectsOnly) {
  GameObject& canvas = engine.createObject("Canvas");
  GameObject& panel = engine.createObject("Panel", &canvas.transform());
  panel.tag = "MainCamera";
  EXPECT_EQ(engine.find("Canvas/Panel"), &panel);
  EXPECT_EQ(engine.find("Panel"), &panel);
  EXPECT_EQ(engine.findWithTag("MainCamera"), &panel);
  // Panel keeps its own active flag; it vanishes from the searches because its parent is hidden.
  canvas.setActive(false);
  EXPECT_EQ(engine.find("Canvas/Panel"), nullptr);
  EXPECT_EQ(engine.findWithTag("MainCamera"), nullptr);
}

TEST(TransformTest, EulerAnglesApplyZThenXThenY) {
  // Yaw 90 turns forward onto +X; pitch 90 turns it down onto -Y.
  Vec3 f = math::euler(0, 90, 0) * math::kForward;
  EXPECT_NEAR(f.x, 1, 1e-5);
  f = math::euler(90, 0, 0) * math::kForward;
  EXPECT_NEAR(f.y, -1, 1e-5);
  struct Case {
    Vec3 in;
  };
  // The inputs include angles past 180 and a pitch of exactly 90, where yaw and roll turn about
  // the same axis and many triples give one rotation.
  for (Case c : {Case{{10, 20, 30}}, Case{{350, 45, 5}}, Case{{0, 270, 0}}, Case{{30, 0, 200}},
                 Case{{90, 30, 0}}}) {
    Vec3 out = math::eulerAngles(math::euler(c.in));
    Vec3 back = math::eulerAngles(math::euler(out));
    EXPECT_NEAR(out.x, back.x, 1e-3);
    Quat a = math::euler(c.in), b = math::euler(out);
    // Angles may come back as a different triple, so the rotations are compared. A quaternion and
    // its negative are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5) << c.in.x << "," << c.in.y << "," << c.in.z;
    // Followers steer by the heading alone; it must be the very same number.
    EXPECT_EQ(math::heading(a), out.y) << c.in.x << "," << c.in.y << "," << c.in.z;
  }
}

TEST(TransformTest, ReparentingKeepsTheWorldPoseWhenAsked) {
  Engine engine;
  GameObject& platform = engine.createObject("Platform");
  platform.transform().setPosition(Vec3(10, 0, 0));
  platform.transform().setEulerAngles(Vec3(0, 90, 0));
  GameObject& ball = engine.createObject("Ball");
  ball.transform().setPosition(Vec3(11, 1, 0));
  ball.transform().setParent(&platform.transform());
  EXPECT_NEAR(ball.transform().position().x, 11, 1e-5);
  platform.transform().translate(Vec3(0, 0, 2), Space::World);
  EXPECT_NEAR(ball.transform().position().z, 2, 1e-5) << "a child rides its parent";
  uint64_t stamp = ball.transform().changeStamp();
  platform.transform().translate(Vec3(1, 0, 0), Space::World);
  // The stamp has to change for a parent's move too, or code that caches by it would keep an old
  // pose.
  EXPECT_NE(ball.transform().changeStamp(), stamp);
  ball.transform().setParent(nullptr);
  // 11 plus the platform's move of 1: leaving the parent keeps the place reached, not the place
  // before joining.
  EXPECT_NEAR(ball.transform().position().x, 12, 1e-5);
}

// A holder that is neither turned nor scaled takes a short path for its children's poses; once it
// is turned or scaled they must follow the general one at once.
TEST(TransformTest, ChildrenFollowAHolderThatStartsOrStopsBeingTurnedOrScaled) {
  Engine engine;
  GameObject& holder = engine.createObject("Holder");
  holder.transform().setPosition(Vec3(-21, 0, 6));
  GameObject& piece = engine.createObject("Piece", &holder.transform());
  Transform& t = piece.transform();
  t.translate(Vec3(0.04f, 0, 0), Space::World);
  // Computed in the same order as the move itself, as equality is exact: near 21 floats lie about
  // 0.000002 apart, so adding and subtracting 21 does not give back 0.04 precisely.
  EXPECT_EQ(t.localPosition(), Vec3(0.04f, 0, 0) + Vec3(-21, 0, 6) - Vec3(-21, 0, 6));
  EXPECT_EQ(t.position(), Vec3(-21, 0, 6) + t.localPosition());
  uint64_t stamp = t.changeStamp();
  t.rotate(Vec3(0), Space::World);
  EXPECT_EQ(t.changeStamp(), stamp) << "turning an unturned piece by nothing changes nothing";

  struct Case {
    const char* what;
    Vec3 eulers, scale;
  } cases[] = {{"turned", {0, 90, 0}, {1, 1, 1}},
               {"scaled", {0, 0, 0}, {2, 1, 2}},
               {"both", {0, 45, 0}, {1, 3, 1}}};
  for (const Case& c : cases) {
    holder.transform().setLocalEulerAngles(c.eulers);
    holder.transform().setLocalScale(c.scale);
    // A child's point is scaled, then turned, then moved. In the first case a local x of about
    // 0.04 is turned onto -Z, giving roughly (-21, 0, 5.96).
    Vec3 expected =
        holder.transform().position() + math::euler(c.eulers) * (c.scale * t.localPosition());
    EXPECT_NEAR(glm::distance(t.position(), expected), 0, 1e-5) << c.what;
    EXPECT_NEAR(
        glm::distance(holder.transform().inverseTransformPoint(t.position()), t.localPosition()), 0,
        1e-5)
        << c.what;
    Vec3 before = t.position();
    // The piece is not moved back afterwards, so the next case starts from the local offset left
    // here.
    t.translate(Vec3(0, 0, 1), Space::World);
    EXPECT_NEAR(glm::distance(t.position(), before + Vec3(0, 0, 1)), 0, 1e-5) << c.what;
    holder.transform().setLocalEulerAngles(Vec3(0));
    holder.transform().setLocalScale(Vec3(1));
    EXPECT_NEAR(glm::distance(t.position(), holder.transform().position() + t.localPosition()), 0,
                1e-5)
        << c.what << ", then unturned and unscaled again";
  }
}

TEST(TransformTest, ReparentingUnderAScaledParentKeepsTheWorldScale) {
  Engine engine;
  // A flat, wide mover carrying a ball: the ball must stay round and keep its place.
  GameObject& mover = engine.createObject("Mover");
  mover.transform().setPosition(Vec3(4, 0, 0));
  mover.transform().setEulerAngles(Vec3(0, 90, 0));
  mover.transform().setLocalScale(Vec3(3.2f, 0.5f, 3.2f));
  GameObject& ball = engine.createObject("Ball");
  ball.transform().setPosition(Vec3(5, 1, 0));
  // To stay at world scale 1 the ball's local scale becomes the inverse of the mover's: 1 / 3.2 =
  // 0.3125 across and 1 / 0.5 = 2 in height.
  ball.transform().setParent(&mover.transform(), true);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(ball.transform().lossyScale()[axis], 1, 1e-5);
    EXPECT_NEAR(ball.transform().position()[axis], Vec3(5, 1, 0)[axis], 1e-5);
  }
  ball.transform().setParent(nullptr, true);
  EXPECT_NEAR(glm::length(ball.transform().localScale() - Vec3(1)), 0, 1e-5);
  // Keeping the local pose leaves the local scale alone.
  ball.transform().setParent(&mover.transform(), false);
  EXPECT_NEAR(ball.transform().lossyScale().y, 0.5f, 1e-5);
}

TEST_F(EngineTest, AChildMovedOutFromUnderADyingParentLivesOn) {
  GameObject& platform = engine.createObject("Platform");
  GameObject& ball = engine.createObject("Ball", &platform.transform());
  auto& r = ball.addComponent<Recorder>();
  Ref<GameObject> ballRef(ball);
  engine.step(kFrame);
  engine.destroy(platform);
  // Leaves before the frame ends, so it is no longer below the platform when the dying tree is
  // removed.
  ball.transform().setParent(nullptr);
  engine.step(kFrame);
  ASSERT_TRUE(ballRef);
  EXPECT_FALSE(ball.isDestroyPending());
  g_calls.clear();
  engine.step(kFrame);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.update"), 1) << "it still takes part";
  EXPECT_EQ(engine.find("Ball"), &ball);

  // Destroyed in its own right, moving it out does not save it.
  GameObject& crate = engine.createObject("Crate", &ball.transform());
  Ref<GameObject> crateRef(crate);
  engine.destroy(ball);
  // Crate would already go with ball; the request of its own is what still holds once it is moved
  // out.
  engine.destroy(crate);
  crate.transform().setParent(nullptr);
  engine.step(kFrame);
  EXPECT_FALSE(ballRef);
  EXPECT_FALSE(crateRef);
  (void)r;
}

TEST_F(EngineTest, AComponentKeepsToItsOwnEngineWhileANewerOneRuns) {
  engine.stepSeconds(5.0f);
  auto clip = std::make_shared<AudioClip>();
  clip->lengthSeconds = 1;
  auto& sound = engine.createObject("Sound").addComponent<AudioSource>();
  sound.clip = clip;
  Engine newer;  // the process-wide current engine from here on; its clock stands at 0
  sound.play();
  engine.stepSeconds(0.5f);
  EXPECT_TRUE(sound.isPlaying());
  engine.stepSeconds(1.0f);
  // The sound started at 5 s and the clock now reads 6.5, past the clip's end at 6; the newer
  // clock, still at 0, would have it play on.
  EXPECT_FALSE(sound.isPlaying()) << "the clip runs out by the clock of the sound's own engine";
}
