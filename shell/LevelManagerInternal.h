#pragma once

// Small helpers shared by the LevelManager source files; not for other components.

#include "platform/core/Random.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace shell_detail {

// Uniform integer in [lo, hi] from the process generator (replays depend on it); lo when empty.
inline int randomRange(int lo, int hi) {
  if (hi <= lo) return lo;
  return engine::Random::range(lo, hi + 1);
}

inline std::string key(const char* prefix, int index) { return prefix + std::to_string(index); }

// Minutes as plain decimal text (no fraction when whole), seconds rounded down; each padded to two.
std::string timeText(float minutes, float seconds);

// Rounds to the nearest integer, halves to even.
inline long roundHalfEven(double v) { return std::lrint(v); }

// Vibration length of the fail and complete outcomes.
constexpr int64_t kOutcomeVibrationMs = 400;

}  // namespace shell_detail
