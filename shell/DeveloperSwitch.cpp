/*
 * Applies the developer setting once, at creation, to each listed object; empty references are
 * skipped.
 */
#include "shell/DeveloperSwitch.h"

#include "gameplay/GameSettings.h"
#include "platform/core/GameObject.h"

void DeveloperSwitch::bindType(engine::TypeBuilder<DeveloperSwitch>& t) {
  t.field("objects", &DeveloperSwitch::objects);
}

void DeveloperSwitch::onCreate() {
  const bool on = GameSettings::current().developer;
  for (auto& o : objects) {
    if (o) o->setActive(on);
  }
}
