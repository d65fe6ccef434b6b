/*
 * Runs small scenes through the engine's physics and compares the outcome with values worked out
 * by hand. A test builds its own Engine, adds objects with the box and ball helpers, steps by
 * fixed frames and then reads transforms, velocities or the callbacks gathered by a Recorder.
 * Small components such as Roller, Mover and Wrecker act from inside the step or its callbacks,
 * where order matters most. Recorders are added before the stepping whose contacts they should
 * hear. The cast tests at the end share one prepared world and query it between steps.
 */
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr float kStep = Time::kFixedDeltaTime;  // one frame = one physics step

// Writes down every contact and trigger callback it receives.
struct Recorder : Component {
  struct Entry {
    std::string what;
    std::string other;
    Collision collision;
  };
  // Entries stay in arrival order, so front() is the first callback received. The Collision is
  // stored by value and can be examined after the callback has returned.
  std::vector<Entry> log;
  void onContactBegin(const Collision& c) override {
    log.push_back({"begin", c.gameObject->name, c});
  }
  void onContactStay(const Collision& c) override {
    log.push_back({"stay", c.gameObject->name, c});
  }
  void onContactEnd(const Collision& c) override { log.push_back({"end", c.gameObject->name, c}); }
  // Trigger callbacks pass only a collider, so these entries carry a default Collision; read the
  // collision field only for begin, stay and end.
  void onTriggerEnter(Collider& o) override { log.push_back({"enter", o.gameObject().name, {}}); }
  void onTriggerExit(Collider& o) override { log.push_back({"exit", o.gameObject().name, {}}); }

  // The sequence of callbacks about one other object, runs of "stay" folded into one.
  std::vector<std::string> with(const std::string& other) const {
    std::vector<std::string> out;
    for (const Entry& e : log) {
      if (e.other != other) continue;
      // Only a "stay" directly after another is dropped. begin, stay, stay, end becomes begin,
      // stay, end, while a second begin or end would still show up and fail the comparison.
      if (e.what == "stay" && !out.empty() && out.back() == "stay") continue;
      out.push_back(e.what);
    }
    return out;
  }
  int count(const std::string& what, const std::string& other) const {
    int n = 0;
    // The comparison yields 0 or 1. Unlike with(), this counts repeated stays one by one.
    for (const Entry& e : log) n += e.what == what && e.other == other;
    return n;
  }
};

// Size is the full extent, not the half: a box at y = -0.5 with height 1 has its top at y = 0.
// There is no Rigidbody, so the box stays put unless the caller adds one.
GameObject& box(Engine& e, const std::string& name, Vec3 position, Vec3 size) {
  GameObject& o = e.createObject(name);
  o.transform().setPosition(position);
  o.addComponent<BoxCollider>().size = size;
  return o;
}

// The default radius puts a resting ball's centre 0.5 above the surface, which many expected
// heights below rely on.
GameObject& ball(Engine& e, const std::string& name, Vec3 position, float radius = 0.5f) {
  GameObject& o = e.createObject(name);
  o.transform().setPosition(position);
  o.addComponent<SphereCollider>().radius = radius;
  o.addComponent<Rigidbody>();
  return o;
}

// A flat floor of n x n one-metre squares, two triangles each, top at y = 0.
std::shared_ptr<Mesh> gridFloor(int n) {
  auto mesh = std::make_shared<Mesh>();
  mesh->shape = Mesh::Shape::Triangles;
  mesh->path = "test/grid";
  // Centres the grid on the origin: n = 40 covers -20 to 20 on both axes.
  float half = 0.5f * static_cast<float>(n);
  for (int z = 0; z <= n; ++z) {
    for (int x = 0; x <= n; ++x)
      mesh->vertices.push_back(Vec3(static_cast<float>(x) - half, 0, static_cast<float>(z) - half));
  }
  // Vertices lie row by row along x, n + 1 to a row because a row of n squares has n + 1 corners.
  // With n = 10, at(0, 1) is 11.
  auto at = [n](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      // Both triangles are wound so that the right-hand rule gives a normal of +Y, facing the
      // balls above. Changing the corner order would turn the face over.
      mesh->indices.insert(mesh->indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
      mesh->indices.insert(mesh->indices.end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
    }
  }
  return mesh;
}

TEST(Physics, SphereFallsAndRestsOnBox) {
  Engine e;
  box(e, "Ground", Vec3(0, -0.5f, 0), Vec3(10, 1, 10));
  GameObject& b = ball(e, "Ball", Vec3(0, 3, 0));
  e.stepFrames(25, kStep);
  EXPECT_LT(b.transform().position().y, 2.0f);  // it falls
  // 150 steps in total leave time to fall the 2.5 m from y = 3 and settle at 0.5, the ball's
  // radius above the box top.
  e.stepFrames(125, kStep);
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
  EXPECT_NEAR(b.transform().position().x, 0.0f, 1e-3f);
  EXPECT_LT(glm::length(rb.velocity()), 0.05f);
}

TEST(Physics, RollingOnAndOffABoxReportsBeginStayEndOnBothSides) {
  Engine e;
  // The top is at y = 1 and spans x from -2 to 2. The ball starts at x = -1.5 touching it, and has
  // 3.5 m to roll before the edge, over 50 steps at 3 m/s. It then drops to the ground, whose top
  // is at y = -3, and rests near -2.5.
  GameObject& platform = box(e, "Platform", Vec3(0, 0.5f, 0), Vec3(4, 1, 2));
  box(e, "Ground", Vec3(0, -3.5f, 0), Vec3(40, 1, 40));
  GameObject& b = ball(e, "Ball", Vec3(-1.5f, 1.5f, 0));
  b.getComponent<Rigidbody>()->setVelocity(Vec3(3, 0, 0));
  auto& onBall = b.addComponent<Recorder>();
  auto& onPlatform = platform.addComponent<Recorder>();
  e.stepFrames(150, kStep);

  EXPECT_EQ(onBall.with("Platform"), (std::vector<std::string>{"begin", "stay", "end"}));
  EXPECT_EQ(onPlatform.with("Ball"), (std::vector<std::string>{"begin", "stay", "end"}));
  EXPECT_GT(onBall.count("stay", "Platform"), 20);  // persisted all the way across
  EXPECT_EQ(onBall.with("Ground").front(), "begin");
  EXPECT_LT(b.transform().position().y, -2.0f);

  // Each side sees the other, with the normal pointing towards itself.
  const Recorder::Entry& first = onBall.log.front();
  // ASSERT rather than EXPECT, because the next line indexes the first contact and must not run on
  // an empty list.
  ASSERT_FALSE(first.collision.contacts.empty());
  EXPECT_GT(first.collision.contacts[0].normal.y, 0.9f);
  // Platform has only a collider, so the ball is told of no body, while the platform's own entry
  // below names the ball's.
  EXPECT_EQ(first.collision.rigidbody, nullptr);
  const Recorder::Entry& seen = onPlatform.log.front();
  ASSERT_FALSE(seen.collision.contacts.empty());
  EXPECT_LT(seen.collision.contacts[0].normal.y, -0.9f);
  EXPECT_EQ(seen.collision.rigidbody, b.getComponent<Rigidbody>());
  EXPECT_EQ(seen.collision.collider, b.getComponent<SphereCollider>());
}

TEST(Physics, TriggerEnterAndExitFireOncePerPassOnBothSides) {
  Engine e;
  GameObject& gate = box(e, "Gate", Vec3(0, 0, 0), Vec3(2, 2, 2));
  gate.getComponent<BoxCollider>()->isTrigger = true;
  GameObject& b = ball(e, "Ball", Vec3(-4, 0, 0));
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  rb.useGravity = false;
  rb.setVelocity(Vec3(2, 0, 0));
  auto& onBall = b.addComponent<Recorder>();
  auto& onGate = gate.addComponent<Recorder>();
  // At 2 m/s, 100 steps of 0.02 s cover 4 m, from x = -4 to the centre of the gate. The next 150
  // bring the ball to x = 6, well past the far face at x = 1.
  e.stepFrames(100, kStep);  // through the middle of the gate
  EXPECT_EQ(onBall.with("Gate"), (std::vector<std::string>{"enter"}));
  e.stepFrames(150, kStep);  // and out the far side
  EXPECT_EQ(onBall.with("Gate"), (std::vector<std::string>{"enter", "exit"}));
  EXPECT_EQ(onGate.with("Ball"), (std::vector<std::string>{"enter", "exit"}));
  EXPECT_NEAR(rb.velocity().x, 2.0f, 1e-4f);  // a trigger does not push
  EXPECT_GT(b.transform().position().x, 3.0f);
}

// Resting triggers are filed apart from moving objects and never refreshed: each of many
// overlapping ones still reports the ball, and one a script moves reports where it is now.
TEST(Physics, OverlappingRestingTriggersEachReportTheBallAndAMovedOneReportsAtItsNewPlace) {
  Engine e;
  GameObject& gates = e.createObject("Gates");
  constexpr int kGates = 200;
  for (int i = 0; i < kGates; ++i) {
    auto& c = gates.addComponent<BoxCollider>();
    c.isTrigger = true;
    // Centres run from z = 0 to 0.9 in ten places, twenty boxes to a place. With a depth of 2 they
    // all still cover z = 0, the ball's line of travel.
    c.center = Vec3(0, 0, static_cast<float>(i % 10) * 0.1f);
    c.size = Vec3(1, 2, 2);
  }
  GameObject& moved = box(e, "Moved", Vec3(0, 0, 50), Vec3(1, 2, 2));
  moved.getComponent<BoxCollider>()->isTrigger = true;
  GameObject& left = box(e, "Left", Vec3(4, 0, 0), Vec3(1, 2, 2));
  left.getComponent<BoxCollider>()->isTrigger = true;
  // One Recorder hears all 200 colliders on its object, so a single pass must give 200 enters and
  // 200 exits, not one for the object.
  auto& onGates = gates.addComponent<Recorder>();
  e.stepFrames(100, kStep);  // everything has come to rest before the ball arrives
  // The two boxes swap roles after resting: Moved comes into the ball's path and Left goes out of
  // it. A stale position for either one would show as a missing or an extra callback.
  moved.transform().setPosition(Vec3(2, 0, 0));
  left.transform().setPosition(Vec3(0, 0, 50));
  GameObject& b = ball(e, "Ball", Vec3(-4, 0, 0));
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  rb.useGravity = false;
  rb.setVelocity(Vec3(4, 0, 0));
  auto& onBall = b.addComponent<Recorder>();
  e.stepFrames(150, kStep);  // through them all and out of the far side
  // Guards the exit counts: a ball that had not travelled past the last trigger at x = 2.5 would
  // fail them for the wrong reason.
  ASSERT_GT(b.transform().position().x, 6.0f);
  EXPECT_EQ(onGates.count("enter", "Ball"), kGates);
  EXPECT_EQ(onGates.count("exit", "Ball"), kGates);
  EXPECT_EQ(onBall.with("Moved"), (std::vector<std::string>{"enter", "exit"}));
  EXPECT_TRUE(onBall.with("Left").empty()) << "moved away before the ball came";
}

TEST(Physics, FreezeConstraintsHold) {
  struct Case {
    int constraints;
    Vec3 velocity;
    Vec3 angularVelocity;
  };
  const Case cases[] = {
      {kFreezePositionX, Vec3(3, 0, 2), Vec3(0)},
      {kFreezePositionX | kFreezePositionZ | kFreezeRotation, Vec3(3, 5, 2), Vec3(4, 1, 3)},
      {kFreezeRotationY, Vec3(0), Vec3(2, 6, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraints);
    Engine e;
    box(e, "Ground", Vec3(0, -0.5f, 0), Vec3(40, 1, 40));
    GameObject& b = ball(e, "Ball", Vec3(1, 0.5f, 1));
    Quat start = math::euler(0, 30, 0);
    b.transform().setRotation(start);
    Rigidbody& rb = *b.getComponent<Rigidbody>();
    rb.constraints = c.constraints;
    // With drag off, a spin component that stays at zero is the work of the constraint and not of
    // damping.
    rb.angularDrag = 0;
    rb.setVelocity(c.velocity);
    rb.setAngularVelocity(c.angularVelocity);
    for (int i = 0; i < 60; ++i) {
      // Pushes against the frozen axes on each step, so a constraint applied only once to the
      // starting velocity would not pass.
      rb.addTorque(Vec3(0, 3, 1));
      e.step(kStep);
      Vec3 p = b.transform().position();
      if (c.constraints & kFreezePositionX) {
        // Exact equality on purpose: a frozen axis may not drift even by a rounding error.
        ASSERT_EQ(p.x, 1.0f);
      }
      if (c.constraints & kFreezePositionZ) {
        ASSERT_EQ(p.z, 1.0f);
      }
      if (c.constraints & kFreezeRotationY) {
        ASSERT_EQ(rb.angularVelocity().y, 0.0f);
      }
      // Compared with the whole mask, so that the case freezing only kFreezeRotationY is not held
      // to a full stop of rotation.
      if ((c.constraints & kFreezeRotation) == kFreezeRotation) {
        ASSERT_EQ(rb.angularVelocity(), Vec3(0));
        // The absolute value is needed because q and -q are the same rotation; a result near 1
        // means the ball has not turned.
        ASSERT_GT(std::abs(glm::dot(b.transform().rotation(), start)), 0.99999f);
      }
    }
    if (!(c.constraints & kFreezePositionZ) && c.velocity.z != 0) {
      EXPECT_GT(b.transform().position().z, 1.5f);  // free axes still move
    }
  }
}

TEST(Physics, DragAndAngularDragSlowAsOneOverOnePlusDtTimesDrag) {
  struct Case {
    float drag, angularDrag;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{0, 25}, Case{2.5f, 3}}) {
    SCOPED_TRACE(std::to_string(c.drag) + " " + std::to_string(c.angularDrag));
    Engine e;
    GameObject& b = ball(e, "Ball", Vec3(0));
    Rigidbody& rb = *b.getComponent<Rigidbody>();
    rb.useGravity = false;
    rb.drag = c.drag;
    rb.angularDrag = c.angularDrag;
    // Keeps the spin limit far above the starting 5, so that only drag can slow it.
    rb.maxAngularVelocity = 100;
    rb.setVelocity(Vec3(10, 0, 0));
    rb.setAngularVelocity(Vec3(0, 5, 0));
    const int steps = 20;
    e.stepFrames(steps, kStep);
    // The velocity is divided by 1 + dt * drag on each step. With drag 2.5 and dt 0.02 the divisor
    // is 1.05, and after 20 steps 10 has fallen to about 3.77. Zero drag gives a divisor of 1 and
    // no change.
    float v = 10.0f * std::pow(1.0f / (1.0f + kStep * c.drag), float(steps));
    float w = 5.0f * std::pow(1.0f / (1.0f + kStep * c.angularDrag), float(steps));
    EXPECT_NEAR(rb.velocity().x, v, 1e-3f * 10);
    EXPECT_NEAR(rb.angularVelocity().y, w, 1e-3f * 5);
  }
}

TEST(Physics, MaxAngularVelocityClampsSpinFromAnySource) {
  Engine e;
  GameObject& b = ball(e, "Ball", Vec3(0));
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  rb.useGravity = false;
  rb.angularDrag = 0;
  rb.maxAngularVelocity = 7;
  // This vector has length 100, so the test covers a spin set directly; the loop after it covers
  // spin built up by torque.
  rb.setAngularVelocity(Vec3(60, 0, 80));
  e.step(kStep);
  EXPECT_NEAR(glm::length(rb.angularVelocity()), 7.0f, 1e-3f);
  for (int i = 0; i < 50; ++i) {
    rb.addTorque(Vec3(0, 50, 0));
    e.step(kStep);
    ASSERT_LE(glm::length(rb.angularVelocity()), 7.0f + 1e-3f);
  }
  // The limit can be raised on a live body. The same torque that was held at 7 must now carry the
  // spin past 20.
  rb.maxAngularVelocity = 25;
  for (int i = 0; i < 50; ++i) {
    rb.addTorque(Vec3(0, 50, 0));
    e.step(kStep);
  }
  EXPECT_GT(glm::length(rb.angularVelocity()), 20.0f);
}

// Rolls a ball by torque across a triangle mesh floor, as the player does.
struct Roller : Component {
  // Torque about -Z rolls a ball that grips the floor towards +X.
  Vec3 torque{0, 0, -4};
  float maxUpSpeed = 0;
  int steps = 0;
  void onFixedUpdate() override {
    Rigidbody* rb = getComponent<Rigidbody>();
    rb->addTorque(torque);
    // The first ten calls are left out so that settling onto the floor does not count. The
    // absolute value catches dips as well as hops.
    if (++steps > 10) maxUpSpeed = std::max(maxUpSpeed, std::abs(rb->velocity().y));
  }
};

TEST(Physics, TorqueRollsABallAcrossMeshEdgesWithoutBumping) {
  Engine e;
  GameObject& floor = e.createObject("Floor");
  floor.addComponent<MeshCollider>().mesh = gridFloor(40);
  // The start lies off the grid lines, so the ball crosses both the square sides and the diagonals
  // between triangles.
  GameObject& b = ball(e, "Ball", Vec3(-15.3f, 0.5f, 0.2f));
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  rb.angularDrag = 0;
  // A limit of 8 rad/s on a radius of 0.5 means at most about 4 m/s when rolling, or 12 m in 150
  // steps. The ball therefore stays well inside the floor, which ends at x = 20.
  rb.maxAngularVelocity = 8;
  auto& roller = b.addComponent<Roller>();
  e.stepFrames(150, kStep);
  EXPECT_GT(b.transform().position().x, -10.0f);  // it rolled over many triangle edges
  EXPECT_LT(roller.maxUpSpeed, 0.05f);
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
  EXPECT_FALSE(rb.isSleeping());
}

TEST(Physics, ContinuousCollisionStopsAFastBallAtAThinPlatform) {
  Engine e;
  box(e, "Platform", Vec3(0, 0, 0), Vec3(6, 0.1f, 6));
  GameObject& b = ball(e, "Ball", Vec3(0, 4, 0));
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  rb.continuousCollision = true;
  // At 30 m/s the ball covers 0.6 m in a step, six times the platform's thickness, so its centre
  // could pass from one side to the other between two steps. The final height must be above 0, the
  // middle of the platform.
  rb.setVelocity(Vec3(0, -30, 0));
  auto& log = b.addComponent<Recorder>();
  e.stepFrames(60, kStep);
  EXPECT_GT(b.transform().position().y, 0.0f);
  EXPECT_EQ(log.with("Platform").front(), "begin");
}

// Moves its object along +X at a constant speed, once per physics step.
struct Mover : Component {
  Vec3 speed{1, 0, 0};
  // Chooses which callback does the moving, so the object is never moved by both. When true the
  // motion keeps pace with physics steps; when false it follows frames, whose length may differ.
  bool fixed = true;
  void onFixedUpdate() override {
    if (fixed) transform().setPosition(transform().position() + speed * kStep);
  }
  void onUpdate() override {
    if (!fixed)
      transform().setPosition(transform().position() + speed * engine().time().deltaTime());
  }
};

TEST(Physics, MovingPlatformCarriesABoxResting) {
  for (bool withBody : {true, false}) {
    SCOPED_TRACE(withBody ? "kinematic body" : "plain collider moved by a script");
    Engine e;
    GameObject& platform = box(e, "Platform", Vec3(0, 0, 0), Vec3(6, 0.5f, 6));
    if (withBody) platform.addComponent<Rigidbody>().isKinematic = true;
    GameObject& crate = box(e, "Crate", Vec3(0, 0.75f, 0), Vec3(1, 1, 1));
    crate.addComponent<Rigidbody>();
    // The crate must already be resting when the platform starts; its centre is at 0.25 + 0.5 =
    // 0.75.
    e.stepFrames(20, kStep);  // settle
    platform.addComponent<Mover>();
    e.stepFrames(100, kStep);
    Vec3 p = platform.transform().position();
    Vec3 c = crate.transform().position();
    EXPECT_NEAR(p.x, 2.0f, 0.03f);
    // The crate is carried by contact alone, so the tolerance leaves room for it to slip a little
    // as the platform starts.
    EXPECT_NEAR(c.x, p.x, 0.15f);
    EXPECT_NEAR(c.y, 0.75f, 0.05f);
  }
}

TEST(Physics, BallParentedToAMovingTransformFollowsIt) {
  Engine e;
  GameObject& carrier = e.createObject("Carrier");
  auto& mover = carrier.addComponent<Mover>();
  mover.fixed = false;  // moved every frame, outside the physics step
  mover.speed = Vec3(2, 0, 1);
  GameObject& b = ball(e, "Ball", Vec3(0, 1, 0));
  b.getComponent<Rigidbody>()->useGravity = false;
  b.transform().setParent(&carrier.transform());
  // Frames of 1/60 s do not line up with physics steps of 0.02 s, so some frames run no step at
  // all, and the ball must still follow. After 2 s the carrier is near x = 4.
  e.stepFrames(120, 1.0f / 60.0f);
  Vec3 carried = carrier.transform().position() + Vec3(0, 1, 0);
  EXPECT_NEAR(b.transform().position().x, carried.x, 1e-3f);
  EXPECT_NEAR(b.transform().position().z, carried.z, 1e-3f);
  EXPECT_NEAR(b.transform().position().y, 1.0f, 1e-3f);
  EXPECT_GT(carried.x, 3.9f);
}

TEST(Physics, BallParentedToAMovingPlatformIsNotCarriedTwice) {
  // The platform both moves the ball as its parent and touches it; the ball must keep its place
  // on the platform, not run ahead of it.
  for (bool withBody : {true, false}) {
    SCOPED_TRACE(withBody ? "kinematic body" : "plain collider moved by a script");
    Engine e;
    GameObject& platform = box(e, "Platform", Vec3(0, 0, 0), Vec3(10, 0.5f, 10));
    if (withBody) platform.addComponent<Rigidbody>().isKinematic = true;
    GameObject& b = ball(e, "Ball", Vec3(0, 0.75f, 0));
    e.stepFrames(20, kStep);
    // Parented only after settling and before the Mover exists, so parent and ball start from rest
    // together.
    b.transform().setParent(&platform.transform());
    platform.addComponent<Mover>();
    e.stepFrames(100, kStep);
    EXPECT_NEAR(platform.transform().position().x, 2.0f, 0.03f);
    // Carried by both parent and contact, the ball would end near x = 4 instead of 2.
    EXPECT_NEAR(b.transform().position().x, platform.transform().position().x, 0.05f);
    EXPECT_NEAR(b.transform().position().y, 0.75f, 0.02f);
    EXPECT_LT(glm::length(b.getComponent<Rigidbody>()->velocity()), 0.05f);  // its own motion
  }
}

TEST(Physics, TimeScaleZeroFreezesTheSimulation) {
  Engine e;
  GameObject& b = ball(e, "Ball", Vec3(0, 10, 0));
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  rb.setAngularVelocity(Vec3(1, 0, 0));
  e.stepFrames(10, kStep);
  Vec3 p = b.transform().position();
  Vec3 v = rb.velocity();
  e.time().setTimeScale(0);
  rb.addForce(Vec3(0, 100, 0));  // waits for the next step
  e.stepFrames(100, kStep);
  // Exact comparison: while the scale is 0 no step may run, however many frames pass.
  EXPECT_EQ(b.transform().position(), p);
  EXPECT_EQ(rb.velocity(), v);
  e.time().setTimeScale(1);
  e.stepFrames(1, kStep);
  EXPECT_GT(rb.velocity().y, v.y);  // the held force arrives once time runs again
}

// Destroys, hides or disables things from inside contact callbacks.
struct Wrecker : Component {
  // The order matters: the test below casts the numbers 0 to 3 to this enum and checks the
  // matching outcome in its own switch. Insert or reorder values only together with that switch.
  enum { DestroyOther, DestroySelf, DisableCollider, HideOther } mode = DestroyOther;
  int calls = 0;
  void onContactBegin(const Collision& c) override { act(*c.gameObject); }
  void onContactStay(const Collision& c) override { act(*c.gameObject); }
  // Counts the call without acting, so ending a pair does not set off another change.
  void onContactEnd(const Collision&) override { ++calls; }
  void act(GameObject& other) {
    ++calls;
    switch (mode) {
      case DestroyOther:
        engine().destroy(other);
        break;
      case DestroySelf:
        engine().destroy(gameObject());
        break;
      case DisableCollider:
        getComponent<Collider>()->setEnabled(false);
        break;
      case HideOther:
        other.setActive(false);
        break;
    }
  }
};

TEST(Physics, ChangingTheWorldInsideContactCallbacksIsSafe) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    Engine e;
    // Held through Ref because the object may be destroyed during stepping; the Ref then tests
    // false, where a plain reference would dangle.
    Ref<GameObject> ground(box(e, "Ground", Vec3(0, -0.5f, 0), Vec3(10, 1, 10)));
    std::vector<Ref<GameObject>> balls;
    std::vector<Ref<Wrecker>> wreckers;
    for (int i = 0; i < 4; ++i) {
      // A spacing of 1.2 exceeds the diameter of 1, so the balls touch only the ground and never
      // each other. The ground is thus the "other" object in the callbacks.
      GameObject& b = ball(e, "Ball" + std::to_string(i), Vec3(float(i) * 1.2f, 0.5f, 0));
      auto& w = b.addComponent<Wrecker>();
      w.mode = static_cast<decltype(w.mode)>(mode);
      b.addComponent<Recorder>();
      balls.emplace_back(b);
      wreckers.emplace_back(w);
    }
    e.stepFrames(3, kStep);
    // When the balls destroy themselves the Wrecker is gone too, so the count can be read only
    // while the Ref still holds.
    if (wreckers[0]) {
      EXPECT_GT(wreckers[0]->calls, 0);
    }
    e.stepFrames(60, kStep);
    switch (mode) {
      case 0:
        EXPECT_FALSE(ground);
        break;
      case 1:
        for (auto& b : balls) EXPECT_FALSE(b);
        break;
      case 2:
        // Without colliders the balls fall through the floor, and the pair ended once.
        EXPECT_LT(balls[0]->transform().position().y, -1.0f);
        // Disabling the collider must close the open contact exactly once: zero would leave the
        // listener believing it still touches, and two would unbalance begin and end.
        EXPECT_EQ(balls[0]->getComponent<Recorder>()->count("end", "Ground"), 1);
        break;
      case 3:
        EXPECT_FALSE(ground->activeSelf());
        break;
    }
  }
}

TEST(Physics, ACollisionSeesTheOtherColliderAndItsBodyOnChildColliders) {
  // A body made of two child boxes falls on a floor; the body's object hears the
  // contacts of its children.
  Engine e;
  GameObject& ground = box(e, "Ground", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  GameObject& body = e.createObject("Body");
  body.transform().setPosition(Vec3(0, 2, 0));
  body.addComponent<Rigidbody>();
  auto& heard = body.addComponent<Recorder>();
  for (float x : {-1.0f, 1.0f}) {
    GameObject& part = box(e, "Part", Vec3(x, 2, 0), Vec3(1, 0.5f, 1));
    // The parts are placed in world space first, so the test relies on setParent keeping that
    // place. If it kept the numbers as local ones, the parts would sit at y = 4 and the body would
    // come to rest near -1.75, not 0.25.
    part.transform().setParent(&body.transform());
  }
  e.stepFrames(100, kStep);
  EXPECT_NEAR(body.transform().position().y, 0.25f, 0.03f);
  EXPECT_NEAR(body.transform().rotation().w, 1.0f, 1e-3f);  // flat on both feet
  ASSERT_GE(heard.count("begin", "Ground"), 1);
  // The other side is given as the exact collider hit, and its rigidbody is null because the
  // ground has none.
  EXPECT_EQ(heard.log.front().collision.collider, ground.getComponent<BoxCollider>());
  EXPECT_EQ(heard.log.front().collision.rigidbody, nullptr);
}

TEST(Physics, RenderPoseInterpolatesBetweenTheLastTwoSteps) {
  Engine e;
  GameObject& b = ball(e, "Ball", Vec3(0));
  Rigidbody& rb = *b.getComponent<Rigidbody>();
  rb.useGravity = false;
  Vec3 p;
  Quat q;
  // Before any step there are no two poses to blend, so the call reports false.
  EXPECT_FALSE(rb.renderPose(0.5f, p, q));
  rb.setVelocity(Vec3(1, 0, 0));
  e.stepFrames(3, kStep);
  ASSERT_TRUE(rb.renderPose(0.5f, p, q));
  // Halfway between the last two steps at 1 m/s lies half a step behind the current position, 0.01
  // m.
  EXPECT_NEAR(p.x, b.transform().position().x - 0.5f * kStep, 1e-4f);
}

TEST(Physics, SameInputsGiveBitIdenticalResults) {
  auto run = [] {
    Engine e;
    GameObject& floor = e.createObject("Floor");
    floor.addComponent<MeshCollider>().mesh = gridFloor(10);
    std::vector<GameObject*> balls;
    for (int i = 0; i < 12; ++i) {
      // Neighbours are 0.7 apart, less than a diameter, and start at rising heights, so the balls
      // strike one another on landing. Any dependence on the order in which contacts are handled
      // would show up in such a pile.
      balls.push_back(
          &ball(e, "B", Vec3(float(i % 4) * 0.7f - 1, 1 + float(i) * 0.8f, float(i / 4) * 0.6f)));
    }
    e.stepFrames(150, kStep);
    std::vector<float> out;
    for (GameObject* b : balls) {
      Vec3 p = b->transform().position();
      // Positions are copied out as numbers because the objects die with the Engine when the
      // lambda returns.
      out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
  };
  // Compared without tolerance: two fresh engines given the same input must agree to the last bit.
  EXPECT_EQ(run(), run());
}

TEST(Physics, BadMeshIsLoggedAndIgnored) {
  LogCapture cap;
  Engine e;
  GameObject& o = e.createObject("Broken");
  auto mesh = std::make_shared<Mesh>();
  mesh->shape = Mesh::Shape::Triangles;
  mesh->path = "models/broken.json";
  mesh->vertices = {Vec3(0), Vec3(1, 0, 0)};
  // Index 2 points past the two vertices, so the only triangle is invalid and nothing is left to
  // build.
  mesh->indices = {0, 1, 2};
  o.addComponent<MeshCollider>().mesh = mesh;
  e.createObject("Empty").addComponent<MeshCollider>();
  e.stepFrames(2, kStep);
  EXPECT_TRUE(
      cap.contains("MeshCollider on Broken: mesh 'models/broken.json' has no valid triangles"));
  EXPECT_TRUE(cap.contains("MeshCollider on Empty: no mesh"));
  // Neither collider may leave an object behind in the physics world after being refused.
  EXPECT_EQ(e.physics().objectCount(), 0u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A wall across +Z at z = 5, a trigger before it at z = 2, a body of its own at z = 3.5.
struct CastWorld {
  // Must stay the first member: the ones below are initialized in order of declaration and create
  // their objects in this engine.
  Engine e;
  GameObject& wall = box(e, "Wall", Vec3(0, 0, 5), Vec3(4, 4, 1));
  GameObject& trigger = box(e, "Trigger", Vec3(0, 0, 2), Vec3(4, 4, 0.5f));
  GameObject& body = ball(e, "Body", Vec3(0, 0, 3.5f));
  CastWorld() {
    trigger.getComponent<BoxCollider>()->isTrigger = true;
    // Without this the body would start to fall during the step and leave the line of the casts.
    body.getComponent<Rigidbody>()->useGravity = false;
    e.stepFrames(1, kStep);  // casts see the world as the last step left it
  }
};

TEST(Physics, RayAndSphereCastsMeetTheNearestSolidColliderPastTriggersAndTheIgnoredBody) {
  CastWorld w;
  const Rigidbody* body = w.body.getComponent<Rigidbody>();
  struct Case {
    float radius;  // 0: a ray
    const Rigidbody* ignore;
    const char* met;
    float distance;
  } cases[] = {
      {0, nullptr, "Body", 3.0f},  // the body's sphere front at 3.5 - 0.5
      {0, body, "Wall", 4.5f},     // the wall's face; the trigger never counts
      {0.5f, body, "Wall", 4.0f},  // a sphere stops its radius short of the face
      {0.5f, nullptr, "Body", 2.5f},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    Vec3 from(0, 0, 0), to(0, 0, 10);
    // Only a radius above zero goes to sphereCast; the zero cases use raycast. With radius 0.5 the
    // body is met at 3.5 - 0.5 - 0.5 = 2.5 and the wall at 4.5 - 0.5 = 4.
    bool met = c.radius > 0 ? w.e.physics().sphereCast(from, to, c.radius, hit, c.ignore)
                            : w.e.physics().raycast(from, to, hit, c.ignore);
    ASSERT_TRUE(met) << c.met << " radius " << c.radius;
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(hit.collider->gameObject().name, c.met) << "radius " << c.radius;
    EXPECT_NEAR(hit.distance, c.distance, 0.02f) << c.met << " radius " << c.radius;
    // The normal points back towards the caster, against the +Z direction of travel.
    EXPECT_NEAR(hit.normal.z, -1.0f, 0.02f) << c.met << " radius " << c.radius;
  }
}

TEST(Physics, CastsThatMeetNothingLeaveTheHitAlone) {
  CastWorld w;
  RaycastHit hit;
  // A distance no cast could produce, so any write to the hit on a miss is noticed at the end.
  hit.distance = -7;
  // Sideways, short of everything, and of no length.
  EXPECT_FALSE(w.e.physics().raycast(Vec3(5, 0, 0), Vec3(9, 0, 0), hit));
  // The sphere's front reaches only z = 1.3, while the nearest solid surface, the body's, is at 3.
  EXPECT_FALSE(w.e.physics().sphereCast(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.3f, hit));
  EXPECT_FALSE(w.e.physics().raycast(Vec3(0, 0, 0), Vec3(0, 0, 0), hit));
  // The path crosses the body and the wall, yet a radius of zero meets nothing: sphereCast does
  // not fall back to a ray.
  EXPECT_FALSE(w.e.physics().sphereCast(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, hit));
  EXPECT_EQ(hit.distance, -7);
  EXPECT_EQ(hit.collider, nullptr);
}

}  // namespace
}  // namespace engine
