/*
 * Registers this layer's component types with the engine, each under the text name given beside
 * it. The full headers are included because registerComponent is instantiated with each class.
 * What a scene file can reach inside a type is listed in that type's own bindType, not here.
 * LevelPlay and Game_Manager have no entry, as neither derives from Component.
 */
#include "gameplay/GameplayTypes.h"

#include "gameplay/Ball1.h"
#include "gameplay/BallParticle.h"
#include "gameplay/BallUserControl1.h"
#include "gameplay/CameraHolder.h"
#include "gameplay/CameraTargetSettings.h"
#include "gameplay/ChaseCamera.h"
#include "gameplay/CheckPoint.h"
#include "gameplay/CheckPointController.h"
#include "gameplay/CinematicCameraRig.h"
#include "gameplay/CollisionHandler.h"
#include "gameplay/CourseRoute.h"
#include "gameplay/FadeControl.h"
#include "gameplay/FixedCameraRig.h"
#include "gameplay/HoodCameraRig.h"
#include "gameplay/LastCheckPoint.h"
#include "gameplay/Level_Settings.h"
#include "gameplay/MaterialList.h"
#include "gameplay/ObstacleController.h"
#include "gameplay/RoutePoint.h"
#include "gameplay/SmoothFollow_Custom.h"
#include "gameplay/WheelCameraRig.h"
#include "gameplay/self_Destruct.h"
#include "platform/core/TypeInfo.h"

// A new component needs both its header above and a line here. The quoted name is independent of
// the C++ class name: after renaming a class, keep the old text or change the scene files that use
// it. FadeControl, Level_Settings and MaterialList come from their own headers; Effects.h and
// GameRecords.h define classes with those names too, so including either here would be a
// redefinition.
void registerGameplayTypes() {
  engine::registerComponent<Ball1>("Ball1");
  engine::registerComponent<BallUserControl1>("BallUserControl1");
  engine::registerComponent<SmoothFollow_Custom>("SmoothFollow_Custom");
  engine::registerComponent<CameraHolder>("CameraHolder");
  engine::registerComponent<ChaseCamera>("ChaseCamera");
  engine::registerComponent<CheckPointController>("CheckPointController");
  engine::registerComponent<CheckPoint>("CheckPoint");
  engine::registerComponent<LastCheckPoint>("LastCheckPoint");
  engine::registerComponent<CollisionHandler>("CollisionHandler");
  engine::registerComponent<BallParticle>("BallParticle");
  engine::registerComponent<FadeControl>("FadeControl");
  engine::registerComponent<self_Destruct>("self_Destruct");
  engine::registerComponent<Level_Settings>("Level_Settings");
  engine::registerComponent<MaterialList>("MaterialList");
  engine::registerComponent<ObstacleController>("ObstacleController");
  engine::registerComponent<CourseRoute>("CourseRoute");
  engine::registerComponent<RoutePoint>("RoutePoint");
  engine::registerComponent<HoodCameraRig>("HoodCameraRig");
  engine::registerComponent<WheelCameraRig>("WheelCameraRig");
  engine::registerComponent<FixedCameraRig>("FixedCameraRig");
  engine::registerComponent<CinematicCameraRig>("CinematicCameraRig");
  engine::registerComponent<CameraTargetSettings>("CameraTargetSettings");
}
