/*
 * Drives one camera rig through seven view modes. GetPlayerCar binds the target, its body and the
 * other camera rigs; until target and body are both set, onUpdate retries this each frame and no
 * view step runs. After that onUpdate smooths speed and field of view, and onLateUpdate places the
 * rig according to cameraMode. ChangeCamera and setCinematicCam pick a mode and then call
 * ResetCamera, which hangs the rig on a mount or frees it. The mode steps share speed,
 * targetFieldOfView and the pivot.
 */
#include "gameplay/ChaseCamera.h"

#include "gameplay/CameraTargetSettings.h"
#include "gameplay/CinematicCameraRig.h"
#include "gameplay/FixedCameraRig.h"
#include "gameplay/HoodCameraRig.h"
#include "gameplay/LevelPlay.h"
#include "gameplay/Level_Settings.h"
#include "gameplay/WheelCameraRig.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>

using engine::Quat;
using engine::Transform;
using engine::Vec3;
namespace math = engine::math;

namespace {

// Normalized linear blend of rotations, t clamped; a zero rotation blends as "no opinion".
Quat blend(Quat a, Quat b, float t) {
  t = math::clamp01(t);
  // A quaternion and its negative are the same rotation; flipping one makes the blend take the
  // shorter way round.
  if (glm::dot(a, b) < 0) b = -b;
  Quat r = a * (1.0f - t) + b * t;
  float len = glm::length(r);
  // Two inputs that cancel out, or are both zero, leave no length to divide by, so the result is
  // then no rotation.
  return len > 1e-6f ? r / len : math::identity();
}

// Searches depth first: a child's own component wins over those below it, and the root itself is
// not looked at. Gives null when nothing matches.
template <class T>
T* findInChildren(const Transform& root) {
  for (Transform* child : root.children()) {
    if (T* c = child->gameObject().getComponent<T>()) return c;
    if (T* c = findInChildren<T>(*child)) return c;
  }
  return nullptr;
}

}  // namespace

void ChaseCamera::onCreate() {
  cam = findInChildren<engine::Camera>(transform());
  orgTimeScale = engine().time().timeScale();
}

void ChaseCamera::GetPlayerCar() {
  Transform* target = playerCar.get();
  if (!target) return;
  // A target without its own settings leaves TPSDistance and TPSHeight as they are.
  if (auto* settings = target->gameObject().getComponent<CameraTargetSettings>()) {
    TPSDistance = settings->distance;
    TPSHeight = settings->height;
  }
  playerRigid = target->gameObject().getComponent<engine::Rigidbody>();
  hoodCam = target->gameObject().getComponentInChildren<HoodCameraRig>(true);
  wheelCam = target->gameObject().getComponentInChildren<WheelCameraRig>(true);
  fixedCam = engine().findObjectOfType<FixedCameraRig>();
  cinematicCam = engine().findObjectOfType<CinematicCameraRig>();
  // The rig jumps onto the target, pitched by 10 degrees; the third-person view eases its heading
  // and height from here.
  transform().setPositionAndRotation(target->position(),
                                     target->rotation() * math::euler(10, 0, 0));
}

// Goes through the property so that the rebinding runs. A null target only clears playerCar,
// because GetPlayerCar then returns at once.
void ChaseCamera::SetPlayerCar(engine::GameObject* target) {
  _playerCar(target ? &target->transform() : nullptr);
}

void ChaseCamera::onUpdate() {
  // Clearing playerCar, as CollisionHandler does when play stops, ends up here: there is nothing
  // to bind, and this class stops moving the rig.
  if (!playerCar || !playerRigid) {
    GetPlayerCar();
    return;
  }
  const float dt = engine().time().deltaTime();
  // In the target's own axes z is the forward part of the velocity, and 3.6 turns it into km/h.
  // From rest, 10 m/s gives a goal of 36, and a frame of 0.02 s covers 6 percent of the gap, so
  // speed becomes 2.16.
  Vec3 v = playerCar->inverseTransformDirection(playerRigid->velocity());
  speed = math::lerp(speed, v.z * 3.6f, dt * 3.0f);
  if (index > 0) index -= dt * 5.0f;
  if (engine::Camera* c = cam.get()) {
    c->fieldOfView = math::lerp(c->fieldOfView, targetFieldOfView, dt * 5.0f);
  }
}

void ChaseCamera::onLateUpdate() {
  if (!playerCar || !playerRigid || !playerCar->gameObject().activeInHierarchy()) return;
  const float dt = engine().time().deltaTime();
  switch (cameraMode) {
    case TPS:
      thirdPersonStep(dt);
      break;
    case FPS:
    case WHEEL:
      break;  // the camera rides the mount it was parented to
    case FIXED:
      // ResetCamera hung this rig under the fixed one, which must itself have no parent or it
      // would be carried along.
      if (fixedCam && fixedCam->transform().parent())
        fixedCam->transform().setParent(nullptr, true);
      break;
    case CINEMATIC:
      if (cinematicCam) {
        if (cinematicCam->transform().parent()) cinematicCam->transform().setParent(nullptr, true);
        // Read anew each frame, so it replaces the value ResetCamera set and a change to the
        // shot's field of view takes effect while it runs.
        targetFieldOfView = cinematicCam->targetFOV;
      }
      break;
    case TOP:
      topStep(dt);
      break;
    case ORBIT:
      orbitStep(dt);
      break;
  }
}

void ChaseCamera::thirdPersonStep(float dt) {
  Transform& rig = transform();
  Transform& target = *playerCar;

  // With the default limits, speed 75 and index 0, this is 55 plus 5, so 60. The absolute value
  // widens the view in reverse as well.
  targetFieldOfView =
      math::lerp(TPSMinimumFOV, TPSMaximumFOV, std::abs(speed) / 150.0f) + std::cos(index) * 5.0f;

  // Tilt only once the sideways speed reaches 1.
  Vec3 local = target.inverseTransformDirection(playerRigid->velocity());
  // Truncation leaves only -1, 0 or 1, so the tilt has a direction but no strength yet. A sideways
  // speed of 10 gives side -1 and, with a maximum tilt of 15, a tilt of -3.
  float side = std::trunc(std::clamp(-local.x, -1.0f, 1.0f));
  tiltAngle = math::lerp(0, maximumTilt * side, std::abs(local.x) / 50.0f);

  float wantedHeading = math::heading(target.rotation());
  float wantedHeight = target.position().y + TPSHeight;
  float heading = math::heading(rig.rotation());
  float height = rig.position().y;

  TPSRotationDamping = 5;
  heading = math::lerpAngle(heading, wantedHeading, TPSRotationDamping * dt);
  height = math::lerp(height, wantedHeight, TPSHeightDamping * dt);

  // The ground distance is kept exactly, while heading and height lag behind the target. The eased
  // height must replace pos.y afterwards, as the line above takes it from the target.
  Vec3 pos = target.position() - (math::euler(0, heading, 0) * math::kForward) * TPSDistance;
  pos.y = height;
  rig.setPosition(pos);
  rig.lookAt(target.position() + Vec3(0, 1, 0));
  Vec3 e = rig.eulerAngles();
  // The tilt goes in after lookAt, which would otherwise overwrite it. It is limited to 10 degrees
  // here, even where maximumTilt allows more.
  rig.setEulerAngles(Vec3(e.x, e.y, std::clamp(tiltAngle, -10.0f, 10.0f)));

  // The offsets fade to nothing while the pivot eases toward them, so an offset is both taken up
  // and released gradually.
  collisionPos = math::lerp(collisionPos, Vec3(0), dt * 5.0f);
  if (dt != 0) collisionRot = blend(collisionRot, math::identity(), dt * 5.0f);
  if (engine::GameObject* p = pivot.get()) {
    Transform& pt = p->transform();
    pt.setLocalPosition(math::lerp(pt.localPosition(), collisionPos, dt * 5.0f));
    pt.setLocalRotation(blend(pt.localRotation(), collisionRot, dt * 5.0f));
  } else if (!m_warnedNoPivot) {
    engine::Log::warning("ChaseCamera on " + gameObject().name + ": no pivot assigned");
    m_warnedNoPivot = true;
  }
}

void ChaseCamera::orbitStep(float dt) {
  engine::Input& input = engine().input();
  // With useOnlyWhenHold set, the sticks and mouse axes are ignored and OnDrag alone turns the
  // view.
  if (!useOnlyWhenHold) {
    if (useSmoothOrbit) {
      // A full axis value at speed 10 turns 2 degrees in a frame of 0.02 s. The input moves a goal
      // that orbitX and orbitY chase; the pitch goal is clamped too, so pushing against a limit
      // builds up nothing that must be undone later.
      smoothedOrbitX += input.getAxis("Horizontal_Camera") * orbitXSpeed * 10.0f * dt;
      smoothedOrbitY -= input.getAxis("Vertical_Camera") * orbitYSpeed * 10.0f * dt;
      smoothedOrbitY = std::clamp(smoothedOrbitY, minOrbitY, maxOrbitY);
      orbitX = math::lerp(orbitX, smoothedOrbitX, dt * 10.0f);
      orbitY = math::lerp(orbitY, smoothedOrbitY, dt * 10.0f);
    } else {
      orbitX += input.getAxis("Mouse X") * orbitXSpeed * 10.0f * dt;
      orbitY -= input.getAxis("Mouse Y") * orbitYSpeed * 10.0f * dt;
    }
  }
  orbitY = std::clamp(orbitY, minOrbitY, maxOrbitY);

  // The orbit is oriented by the level's ball start direction.
  float heading = 0;
  LevelPlay* lm = LevelPlay::current();
  if (lm && lm->LevelSettings && lm->LevelSettings->BallPosition) {
    heading = lm->LevelSettings->BallPosition->eulerAngles().y;
  } else if (!m_warnedNoStart) {
    engine::Log::warning(
        "ChaseCamera on " + gameObject().name +
        ": orbit view has no level ball start (LevelManager.LevelSettings.BallPosition); "
        "using heading 0");
    m_warnedNoStart = true;
  }

  // The start heading is added to the yaw only here, so orbitX stays relative to it and 0 looks
  // along the start direction.
  orbitRotation = math::euler(orbitY, orbitX + heading, 0);
  // The pose is worked out in full from the angles each frame, so no error adds up. The orbit
  // centre lies 1.4 above the target's origin.
  orbitPosition =
      orbitRotation * Vec3(0, 0, -TPSDistance) + playerCar->position() + Vec3(0, 1.4f, 0);
  transform().setPositionAndRotation(orbitPosition, orbitRotation);
}

// A delta of 100 at speed 10 turns the view 20 degrees. Frame time plays no part, since the delta
// is already the distance moved. The transform is left alone; the next orbit step turns the new
// angles into a pose.
void ChaseCamera::OnDrag(const engine::PointerEvent& e) {
  orbitX += e.delta.x * orbitXSpeed * 0.02f;
  orbitY -= e.delta.y * orbitYSpeed * 0.02f;
  orbitY = std::clamp(orbitY, minOrbitY, maxOrbitY);
  orbitRotation = math::euler(orbitY, orbitX, 0);
  Vec3 targetPos = playerCar ? playerCar->position() : Vec3(0);
  orbitPosition = orbitRotation * Vec3(0, 0, -TPSDistance) + targetPos;
}

Vec3 ChaseCamera::SmoothApproach(Vec3 pastPosition, Vec3 pastTarget, Vec3 target, float rate,
                                 float dt) const {
  float t = dt * rate;
  // A paused frame (t 0) would divide by zero; the rig then simply stays.
  if (!std::isfinite(rate) || t == 0 || pastPosition == Vec3(0) || pastTarget == Vec3(0) ||
      target == Vec3(0)) {
    // The past positions start out as zero, which counts as not recorded yet.
    return transform().position();
  }
  // Exact solution for following a target that moves evenly during the frame, so the result does
  // not hinge on small steps. v is the lag that remains in steady motion, f the starting error
  // beyond it, which decays. On one axis, with past position 8, past target 10, target 11 and t 1:
  // v is 1, f is -1, and the result is 11 - 1 - 0.37, about 9.63.
  Vec3 v = (target - pastTarget) / t;
  Vec3 f = pastPosition - pastTarget + v;
  return target - v + f * std::exp(-t);
}

void ChaseCamera::topStep(float dt) {
  Transform& target = *playerCar;
  // Uses the offset of the previous step, as the new one is worked out just below.
  targetPosition = target.position() + target.forward() * distanceOffset;
  if (engine::Camera* c = cam.get()) c->orthographic = useOrthoForTopCamera;
  distanceOffset = math::lerp(0, maximumZDistanceOffset, std::abs(speed) / 100.0f);
  // At speed 50 the defaults give an offset of 5 and a size of 15. The same value serves as
  // orthographic size and as the field of view onUpdate eases toward.
  targetFieldOfView = math::lerp(minimumOrtSize, maximumOrtSize, std::abs(speed) / 100.0f);
  if (engine::Camera* c = cam.get()) c->orthographicSize = targetFieldOfView;

  Transform& rig = transform();
  // The speed doubles as the follow rate; the floor of 0.5 lets the rig still close in on a target
  // at rest.
  rig.setPosition(SmoothApproach(pastFollowerPosition, pastTargetPosition, targetPosition,
                                 std::max(std::abs(speed), 0.5f), dt));
  rig.setRotation(math::euler(topCameraAngle));

  // Must come after the move: the next step measures the target's motion and the rig's lag from
  // these two.
  pastFollowerPosition = rig.position();
  pastTargetPosition = targetPosition;
  if (engine::GameObject* p = pivot.get()) {
    // Pushes the camera back along its view line, so the rig's own position stays the point that
    // follows the target.
    p->transform().setLocalPosition(Vec3(0, 0, -topCameraDistance));
  } else if (!m_warnedNoPivot) {
    engine::Log::warning("ChaseCamera on " + gameObject().name + ": no pivot assigned");
    m_warnedNoPivot = true;
  }
}

// With the default switches and only a fixed rig found, the first call from the third-person view
// passes 1 and 2 and stops at 3. The next passes 4 to 6 and wraps to 0, which needs no rig, so the
// loop ends.
void ChaseCamera::ChangeCamera() {
  // Skips every mode that is switched off or has no rig, wrapping back to the third-person view.
  for (;;) {
    ++cameraSwitchCount;
    if (cameraSwitchCount >= 7) {
      cameraSwitchCount = 0;
      cameraMode = TPS;
      break;
    }
    bool allowed = false;
    switch (cameraSwitchCount) {
      case 0:
        cameraMode = TPS;
        allowed = true;
        break;
      case 1:
        allowed = useHoodCameraMode && hoodCam;
        if (allowed) cameraMode = FPS;
        break;
      case 2:
        allowed = useWheelCameraMode && wheelCam;
        if (allowed) cameraMode = WHEEL;
        break;
      case 3:
        allowed = useFixedCameraMode && fixedCam;
        if (allowed) cameraMode = FIXED;
        break;
      case 4:
        allowed = useCinematicCameraMode;
        if (allowed) cameraMode = CINEMATIC;
        break;
      case 5:
        allowed = useTopCameraMode;
        if (allowed) cameraMode = TOP;
        break;
      case 6:
        allowed = useOrbitCameraMode;
        if (allowed) cameraMode = ORBIT;
        break;
      default:
        break;
    }
    if (allowed) break;
  }
  ResetCamera();
}

// The number is cast as it is, so it must be a CameraMode value from 0 to 6.
void ChaseCamera::ChangeCamera(int mode) {
  cameraMode = static_cast<CameraMode>(mode);
  ResetCamera();
}

void ChaseCamera::setCinematicCam() {
  cameraMode = CINEMATIC;
  ResetCamera();
}

void ChaseCamera::detachRig() { transform().setParent(nullptr, true); }

// Once snapped onto the mount, the rig moves with it as a child; the hood and wheel views rely on
// this and have no step of their own.
void ChaseCamera::attachRig(Transform& mount) {
  transform().setParent(&mount, true);
  transform().setLocalPosition(Vec3(0));
  transform().setLocalRotation(math::identity());
}

// First takes back what an earlier mode may have left: tracking by the fixed rig, tilt, pivot
// offset and orthographic projection. Then sets up the current mode. A mode whose rig is missing
// keeps the present parent and field of view.
void ChaseCamera::ResetCamera() {
  if (FixedCameraRig* f = fixedCam.get()) f->canTrackNow = false;
  tiltAngle = 0;
  collisionPos = Vec3(0);
  collisionRot = math::identity();
  if (engine::GameObject* p = pivot.get()) {
    p->transform().setLocalPosition(collisionPos);
    p->transform().setLocalRotation(collisionRot);
  }
  if (engine::Camera* c = cam.get()) c->orthographic = false;

  switch (cameraMode) {
    case TPS:
      detachRig();
      targetFieldOfView = TPSMaximumFOV;
      break;
    case FPS:
      if (HoodCameraRig* hood = hoodCam.get()) {
        attachRig(hood->transform());
        targetFieldOfView = hoodCameraFOV;
        hood->FixShake();
      }
      break;
    case WHEEL:
      if (WheelCameraRig* wheel = wheelCam.get()) {
        attachRig(wheel->transform());
        targetFieldOfView = wheelCameraFOV;
        wheel->FixShake();
      }
      break;
    case FIXED:
      if (FixedCameraRig* f = fixedCam.get()) {
        attachRig(f->transform());
        targetFieldOfView = 60;
        f->target = playerCar;
        f->canTrackNow = true;
      }
      break;
    case CINEMATIC:
      if (CinematicCameraRig* c = cinematicCam.get()) {
        // The pivot comes first because it is the part CinematicCameraRig turns toward the target.
        attachRig(c->pivot ? *c->pivot : c->transform());
        targetFieldOfView = 30;
        c->target = playerCar;
      }
      break;
    case TOP:
      detachRig();
      targetFieldOfView = minimumOrtSize;
      if (engine::GameObject* p = pivot.get()) {
        p->transform().setLocalPosition(Vec3(0));
        p->transform().setLocalRotation(math::identity());
      }
      // Fills in the history for SmoothApproach, so the top view starts at the target instead of
      // gliding over from the previous view.
      if (Transform* target = playerCar.get()) {
        targetPosition = target->position() + target->forward() * distanceOffset;
        transform().setPosition(target->position());
        pastFollowerPosition = target->position();
        pastTargetPosition = targetPosition;
      }
      break;
    case ORBIT:
      detachRig();
      targetFieldOfView = orbitCameraFOV;
      // The smoothed pair is cleared as well, or the view would drift off toward the old goal.
      orbitX = orbitY = smoothedOrbitX = smoothedOrbitY = 0;
      break;
  }
}

void ChaseCamera::bindType([[maybe_unused]] engine::TypeBuilder<ChaseCamera>& t) {
  using C = ChaseCamera;
  t.field("playerCar", &C::playerCar);
  t.field("playerRigid", &C::playerRigid);
  t.field("cam", &C::cam);
  t.field("pivot", &C::pivot);
  // The names follow the order of the CameraMode values, 0 to 6, and have to be kept in step with
  // them.
  t.enumField("cameraMode", &C::cameraMode,
              {"TPS", "FPS", "WHEEL", "FIXED", "CINEMATIC", "TOP", "ORBIT"});
  t.field("useTopCameraMode", &C::useTopCameraMode);
  t.field("useHoodCameraMode", &C::useHoodCameraMode);
  t.field("useWheelCameraMode", &C::useWheelCameraMode);
  t.field("useFixedCameraMode", &C::useFixedCameraMode);
  t.field("useOrbitCameraMode", &C::useOrbitCameraMode);
  t.field("useCinematicCameraMode", &C::useCinematicCameraMode);
  t.field("useOrthoForTopCamera", &C::useOrthoForTopCamera);
  t.field("topCameraAngle", &C::topCameraAngle);
  t.field("maximumZDistanceOffset", &C::maximumZDistanceOffset);
  t.field("topCameraDistance", &C::topCameraDistance);
  t.field("TPSDistance", &C::TPSDistance);
  t.field("TPSHeight", &C::TPSHeight);
  t.field("TPSHeightDamping", &C::TPSHeightDamping);
  t.field("TPSRotationDamping", &C::TPSRotationDamping);
  t.field("targetFieldOfView", &C::targetFieldOfView);
  t.field("TPSMinimumFOV", &C::TPSMinimumFOV);
  t.field("TPSMaximumFOV", &C::TPSMaximumFOV);
  t.field("hoodCameraFOV", &C::hoodCameraFOV);
  t.field("wheelCameraFOV", &C::wheelCameraFOV);
  t.field("minimumOrtSize", &C::minimumOrtSize);
  t.field("maximumOrtSize", &C::maximumOrtSize);
  t.field("orbitCameraFOV", &C::orbitCameraFOV);
  t.field("maximumTilt", &C::maximumTilt);
  t.field("useSmoothOrbit", &C::useSmoothOrbit);
  t.field("useOnlyWhenHold", &C::useOnlyWhenHold);
  t.field("minOrbitY", &C::minOrbitY);
  t.field("maxOrbitY", &C::maxOrbitY);
  t.field("orbitXSpeed", &C::orbitXSpeed);
  t.field("orbitYSpeed", &C::orbitYSpeed);
  t.op("GetPlayerCar", &C::GetPlayerCar);
  t.op<engine::GameObject*>("SetPlayerCar", &C::SetPlayerCar);
  // ChangeCamera is overloaded, so the cast picks the version without arguments.
  t.op("ChangeCamera", static_cast<void (C::*)()>(&C::ChangeCamera));
  t.op<int>("ChangeCamera", &C::ChangeCamera);
  t.op("ResetCamera", &C::ResetCamera);
  t.op("setCinematicCam", &C::setCinematicCam);
}
