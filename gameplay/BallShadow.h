#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

#include <memory>

namespace engine {
class MeshRenderer;
class Rigidbody;
class Transform;
}  // namespace engine

// A soft round shadow under the ball: the renderer on this object (a flat plane with a blurred
// disc picture) is laid on whatever solid lies below the ball, smaller and fainter the higher the
// ball is, so its height over a deck can be read. Hidden while nothing lies below within reach.
class BallShadow : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BallShadow>& t);

  engine::Ref<engine::Transform> target;
  float radius = 0.5f;   // the shadow's radius with the ball resting on the surface
  float opacity = 0.5f;  // its darkness then
  float maxHeight = 6;   // metres above the surface at which it has faded out
  float planeSize = 10;  // the side of the mesh drawn at scale 1

  void onCreate() override;
  // After the physics and the cameras of the frame: where the ball is drawn.
  void onLateUpdate() override;

  // The shadow's scale and darkness at `height` metres between the ball's bottom and the surface.
  float scaleAt(float height) const;
  float opacityAt(float height) const;

 private:
  engine::Ref<engine::MeshRenderer> m_renderer;
  std::shared_ptr<engine::Material> m_material;  // its own copy, faded per frame
};
