#pragma once

// Small helpers shared by the LevelManager source files; not for other components.

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/ui/Ui.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace shell_detail {

// Uniform integer in [lo, hi] from the process generator (replays depend on it); lo when empty.
inline int randomRange(int lo, int hi) {
  if (hi <= lo) return lo;
  return engine::Random::range(lo, hi + 1);
}

// Child `index` of a button's object (0 lock badge, 1 selection marker, 2 owned marker), or
// nullptr.
inline engine::GameObject* buttonChild(engine::Button& button, size_t index) {
  engine::Transform* child = button.transform().child(index);
  return child ? &child->gameObject() : nullptr;
}

// Minutes as plain decimal text (no fraction when whole), seconds rounded down; each padded to two.
std::string timeText(float minutes, float seconds);

// Rounds to the nearest integer, halves to even.
inline long roundHalfEven(double v) { return std::lrint(v); }

// Vibration length of the fail and complete outcomes.
constexpr int64_t kOutcomeVibrationMs = 400;

}  // namespace shell_detail
