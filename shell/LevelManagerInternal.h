#pragma once

// Small helpers shared by the LevelManager source files; not for other components.

#include "platform/Engine.h"
#include "platform/KeyValueStore.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace shell_detail {

inline std::mt19937& rng() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

// Uniform integer in [lo, hi]; lo when the range is empty.
inline int randomRange(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi)(rng());
}

inline std::string key(const char* prefix, int index) { return prefix + std::to_string(index); }

// Minutes as plain decimal text (no fraction when whole), seconds rounded down; each padded to two.
std::string timeText(float minutes, float seconds);

// Rounds to the nearest integer, halves to even.
inline long roundHalfEven(double v) { return std::lrint(v); }

// Vibration length of the fail and complete outcomes.
constexpr int64_t kOutcomeVibrationMs = 400;

}  // namespace shell_detail
