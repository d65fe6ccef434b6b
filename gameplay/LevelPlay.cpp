#include "gameplay/LevelPlay.h"

#include "platform/core/ProcessRecords.h"

namespace {
// The owner's handle says whether the controller still exists; the pointer is read only then.
engine::Ref<engine::Component> g_owner;
LevelPlay* g_controller = nullptr;
const bool kLevelPlayRecord = engine::ProcessRecords::add("LevelPlay", [] {
  g_owner.reset();
  g_controller = nullptr;
});
}  // namespace

LevelPlay* LevelPlay::current() { return g_owner ? g_controller : nullptr; }

void LevelPlay::registerCurrent(engine::Component& owner, LevelPlay& controller) {
  g_owner = owner;
  g_controller = &controller;
}

void LevelPlay::clearCurrent(const LevelPlay& controller) {
  if (current() != &controller) return;
  g_owner.reset();
  g_controller = nullptr;
}
