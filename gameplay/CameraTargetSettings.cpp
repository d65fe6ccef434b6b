/*
 * Registers the two per-target values under the names scene files use.
 */
#include "gameplay/CameraTargetSettings.h"

void CameraTargetSettings::bindType([[maybe_unused]] engine::TypeBuilder<CameraTargetSettings>& t) {
  t.field("distance", &CameraTargetSettings::distance);
  t.field("height", &CameraTargetSettings::height);
}
