/*
 * Passes each vibration request on to the current engine's device and quietly drops it while no
 * engine is running, so callers need no check of their own.
 */
#include "progression/Vibration.h"

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"

void Vibration::Vibrate(int64_t milliseconds) {
  if (!engine::Engine::hasCurrent()) return;
  engine::Engine::current().device().vibrate(milliseconds);
}

void Vibration::Vibrate(const std::vector<int64_t>& pattern, int repeat) {
  if (!engine::Engine::hasCurrent()) return;
  engine::Engine::current().device().vibrate(pattern, repeat);
}

void Vibration::Cancel() {
  if (!engine::Engine::hasCurrent()) return;
  engine::Engine::current().device().cancelVibration();
}
