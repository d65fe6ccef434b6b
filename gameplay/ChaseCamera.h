#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "platform/ui/Ui.h"

class HoodCameraRig;
class WheelCameraRig;
class FixedCameraRig;
class CinematicCameraRig;

// The camera rig that follows the ball during play. The camera itself sits among the rig's
// children; `pivot` (a child) carries shake offsets and the top view's distance.
class ChaseCamera : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<ChaseCamera>& t);

  enum CameraMode : int {
    TPS = 0,
    FPS = 1,
    WHEEL = 2,
    FIXED = 3,
    CINEMATIC = 4,
    TOP = 5,
    ORBIT = 6
  };

  engine::Ref<engine::Transform> playerCar;
  // Property over `playerCar`: writing it rebinds the rig.
  engine::Transform* _playerCar() const { return playerCar.get(); }
  void _playerCar(engine::Transform* value) {
    playerCar = value;
    GetPlayerCar();
  }

  engine::Ref<engine::Rigidbody> playerRigid;
  engine::Ref<engine::Camera> cam;
  engine::Ref<engine::GameObject> pivot;
  CameraMode cameraMode = TPS;

  bool useTopCameraMode = false;
  bool useHoodCameraMode = true;
  bool useWheelCameraMode = true;
  bool useFixedCameraMode = true;
  bool useOrbitCameraMode = false;
  bool useCinematicCameraMode = false;

  bool useOrthoForTopCamera = true;
  engine::Vec3 topCameraAngle{45, 45, 0};
  float distanceOffset = 0;
  float maximumZDistanceOffset = 10;
  float topCameraDistance = 100;
  engine::Vec3 targetPosition{0};
  engine::Vec3 pastFollowerPosition{0};
  engine::Vec3 pastTargetPosition{0};

  float TPSDistance = 6;
  float TPSHeight = 1.5f;
  float TPSHeightDamping = 5;
  float TPSRotationDamping = 3;
  float targetFieldOfView = 60;
  float TPSMinimumFOV = 50;
  float TPSMaximumFOV = 60;
  float hoodCameraFOV = 65;
  float wheelCameraFOV = 60;
  float minimumOrtSize = 10;
  float maximumOrtSize = 20;
  float orbitCameraFOV = 50;
  float maximumTilt = 15;
  float tiltAngle = 0;
  int cameraSwitchCount = 0;

  engine::Ref<HoodCameraRig> hoodCam;
  engine::Ref<WheelCameraRig> wheelCam;
  engine::Ref<FixedCameraRig> fixedCam;
  engine::Ref<CinematicCameraRig> cinematicCam;

  float speed = 0;  // km/h along the target's forward axis, smoothed
  engine::Vec3 collisionVector{0};
  engine::Vec3 collisionPos{0};
  engine::Quat collisionRot{0, 0, 0, 0};
  float index = 0;

  float orbitX = 0;
  float orbitY = 0;
  float smoothedOrbitX = 0;
  float smoothedOrbitY = 0;
  bool useSmoothOrbit = false;
  bool useOnlyWhenHold = false;
  float minOrbitY = -20;
  float maxOrbitY = 80;
  float orbitXSpeed = 10;
  float orbitYSpeed = 10;
  engine::Vec3 orbitPosition{0};
  engine::Quat orbitRotation{0, 0, 0, 0};
  float orgTimeScale = 1;

  void onCreate() override;
  // Speed and field of view.
  void onUpdate() override;
  // The view step, after all frame updates so it sees the ball's final position of the frame.
  void onLateUpdate() override;
  void onDrag(const engine::PointerEvent& e) override { OnDrag(e); }

  void GetPlayerCar();
  void SetPlayerCar(engine::GameObject* target);
  void ChangeCamera();
  void ChangeCamera(int mode);
  void ResetCamera();
  void OnDrag(const engine::PointerEvent& e);
  void setCinematicCam();

 private:
  void thirdPersonStep(float dt);
  void orbitStep(float dt);
  void topStep(float dt);
  engine::Vec3 SmoothApproach(engine::Vec3 pastPosition, engine::Vec3 pastTargetPosition,
                              engine::Vec3 targetPosition, float rate, float dt) const;
  void detachRig();
  void attachRig(engine::Transform& mount);

  bool m_warnedNoPivot = false;
  bool m_warnedNoStart = false;
};
