#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class ChaseCamera;

// A widget of the play field that hands the drags it takes to the chase camera, so a drag over
// the open screen (not over a control) orbits the view.
class CameraDragArea : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CameraDragArea>& t);

  engine::Ref<ChaseCamera> chaseCamera;

  void onDrag(const engine::PointerEvent& e) override;
};
