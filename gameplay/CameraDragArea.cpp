/*
 * Passes each drag on to the chase camera's OnDrag, and drops it while no camera is set.
 */
#include "gameplay/CameraDragArea.h"

#include "gameplay/ChaseCamera.h"

void CameraDragArea::onDrag(const engine::PointerEvent& e) {
  if (ChaseCamera* c = chaseCamera.get()) c->OnDrag(e);
}

void CameraDragArea::bindType([[maybe_unused]] engine::TypeBuilder<CameraDragArea>& t) {
  t.field("chaseCamera", &CameraDragArea::chaseCamera);
}
