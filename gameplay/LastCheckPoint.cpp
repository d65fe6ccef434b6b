/*
 * Binds the record's one object reference for scene files.
 */
#include "gameplay/LastCheckPoint.h"

void LastCheckPoint::bindType([[maybe_unused]] engine::TypeBuilder<LastCheckPoint>& t) {
  t.field("lastObjectHitted", &LastCheckPoint::lastObjectHitted);
}
