#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"

// Moves a course piece back and forth along one local axis, spins it, or swings it about Z, every
// frame while no panel covers the play field.
class ObstacleController : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<ObstacleController>& t);

  struct Vector3andSpace {
    engine::Vec3 value{0};
    engine::Space space = engine::Space::Self;
  };

  Vector3andSpace moveUnitsPerSecond;
  Vector3andSpace rotateDegreesPerSecond;
  bool ignoreTimescale = false;

 private:
  float m_LastRealTime = 0;

 public:
  engine::Ref<engine::Transform> X_Axis;
  engine::Ref<engine::Transform> Y_Axis;
  engine::Ref<engine::Transform> Z_Axis;
  engine::Ref<engine::Transform> Tranx;
  bool IsMovable = false;
  bool Mx = false;
  bool My = false;
  bool Mz = false;
  bool Rx = false;
  bool Ry = false;
  bool Rz = false;
  bool Toggle = false;   // true: heading for -Max
  bool ToggleR = false;  // true: turning negative
  float Max = 0;
  float Speed = 0;

  void onStart() override;
  void onUpdate() override;

 private:
  // One back-and-forth axis: p is the local coordinate, `axis` selects the value component.
  void stroke(float p, int axis);
  bool m_warnedMissing = false;
};
