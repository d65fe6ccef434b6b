/*
 * Keeps a camera behind and above a target, easing its heading and height while the horizontal
 * distance stays fixed. Each late update reads the rig's own last pose as the starting point, so
 * the transform itself is the only state carried between frames.
 */
#include "gameplay/SmoothFollow_Custom.h"

#include "platform/engine/Engine.h"

using engine::Vec3;
namespace math = engine::math;

void SmoothFollow_Custom::onLateUpdate() {
  if (!target) return;
  const float dt = engine().time().deltaTime();
  engine::Transform& self = transform();

  float wantedHeading = math::heading(target->rotation());
  float wantedHeight = target->position().y + height;
  // The damping times the frame time is the share of the gap closed: 3 per second at 0.02 s closes
  // 6% this frame.
  float heading =
      math::lerpAngle(math::heading(self.rotation()), wantedHeading, rotationDamping * dt);
  float currentHeight = math::lerp(self.position().y, wantedHeight, heightDamping * dt);

  // Steps back along the eased heading, not the target's own, so the rig swings round late in a
  // turn; the height from this sum is replaced next.
  Vec3 pos = target->position() - (math::euler(0, heading, 0) * math::kForward) * distance;
  pos.y = currentHeight;
  self.setPosition(pos);
  // Aims after the move, since the direction depends on the new position.
  self.lookAt(target->position());
}

void SmoothFollow_Custom::bindType([[maybe_unused]] engine::TypeBuilder<SmoothFollow_Custom>& t) {
  t.field("target", &SmoothFollow_Custom::target);
  t.field("distance", &SmoothFollow_Custom::distance);
  t.field("height", &SmoothFollow_Custom::height);
  t.field("rotationDamping", &SmoothFollow_Custom::rotationDamping);
  t.field("heightDamping", &SmoothFollow_Custom::heightDamping);
}
