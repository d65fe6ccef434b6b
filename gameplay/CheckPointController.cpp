/*
 * Registers lastCheckPoint, which CheckPoint writes, under its scene name.
 */
#include "gameplay/CheckPointController.h"

void CheckPointController::bindType([[maybe_unused]] engine::TypeBuilder<CheckPointController>& t) {
  t.field("lastCheckPoint", &CheckPointController::lastCheckPoint);
}
