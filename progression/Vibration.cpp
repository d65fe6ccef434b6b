#include "progression/Vibration.h"

#include "platform/Device.h"
#include "platform/Engine.h"

void Vibration::Vibrate(int64_t milliseconds) {
  if (!engine::Engine::hasCurrent()) return;
  engine::Engine::current().device().vibrate(milliseconds);
}
