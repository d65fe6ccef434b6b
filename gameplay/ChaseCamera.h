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

  // Settings of the third-person view for a target that rolls, whose own turn says nothing about
  // where it goes. All off by default: the view then follows the target's heading as above.
  // Heading from the target's travel over the ground once it moves at least `travelMinSpeed`
  // metres per second; speed and sideways tilt are measured along that heading too.
  bool followTravel = false;
  float travelMinSpeed = 1;
  // Metres ahead of the target, along the view's heading, that the rig looks at.
  float lookAhead = 0;
  // The right stick ("Horizontal_Camera", "Vertical_Camera") and drags orbit the view about the
  // target; `orbitSettleDelay` seconds after the last of them it eases back behind the target.
  bool orbitInThirdPerson = false;
  float orbitSettleDelay = 1.5f;
  float orbitSettleRate = 2.5f;
  // Pulls the camera in, towards the target, rather than leave a solid collider between them: a
  // sphere of `obstructionRadius` swept from the target out to the camera's place.
  bool avoidObstruction = false;
  float obstructionRadius = 0.35f;
  float minimumDistance = 1.5f;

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

  // Where the target goes on from after a fall: the last checkpoint's heading, else the level
  // start's; `heading` is left alone when there is neither.
  void startHeading(float& heading) const;
  // The heading of travel, speed and sideways speed (m/s) along it.
  bool travelHeading(float& heading) const;
  void travelVelocity(float& forward, float& side) const;
  // Where the rig may stand between `from` and `wanted` with nothing solid in between.
  engine::Vec3 unobstructed(engine::Vec3 from, engine::Vec3 wanted, float dt);
  void settleOrbit(float dt);

  bool m_warnedNoPivot = false;
  bool m_warnedNoStart = false;
  bool m_haveHeading = false;
  bool m_targetWasHidden = false;
  float m_heading = 0;    // smoothed heading of travel
  float m_height = 0;     // smoothed height of the rig before the orbit's pitch
  float m_pulledIn = -1;  // distance the camera was pulled in to; -1 while not pulled in
  double m_lastOrbitInput = -1e9;
};
