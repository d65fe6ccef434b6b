#include "progression/Vibration.h"

#include "platform/core/Engine.h"
#include "platform/device/Device.h"

void Vibration::Vibrate(int64_t milliseconds) {
  if (!engine::Engine::hasCurrent()) return;
  engine::Engine::current().device().vibrate(milliseconds);
}
