#pragma once

#include <cstdint>
#include <vector>

// The device vibrator of the running engine. Game thread only.
class Vibration {
 public:
  static void Vibrate(int64_t milliseconds);
  // Alternating pauses and vibrations in milliseconds, starting with a pause; `repeat` is the index
  // to loop back to, or -1 to play the pattern once.
  static void Vibrate(const std::vector<int64_t>& pattern, int repeat);
  static void Cancel();
  static bool HasVibrator() { return true; }
};
