#pragma once

#include <cstdint>

namespace engine {

// The one random generator of the process. Every draw the game makes goes through it, so a run
// seeded with the same number and fed the same input repeats exactly (replays depend on that).
// Same sequence on every platform and compiler: no standard distributions. Game thread only.
class Random {
 public:
  // Restarts the sequence. The app seeds it once at start-up (from --seed or the clock).
  static void seed(uint64_t seed);
  static uint64_t currentSeed();

  // An integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  static int range(int minInclusive, int maxExclusive);
  // A float in [minInclusive, maxInclusive].
  static float range(float minInclusive, float maxInclusive);
  // A float in [0, 1].
  static float value();
  // The next raw 64 bits.
  static uint64_t next();
};

}  // namespace engine
