#pragma once

#include <cstdint>

// The device vibrator. Game thread only.
class Vibration {
 public:
  static void Vibrate(int64_t milliseconds);
  static bool HasVibrator() { return true; }
};
