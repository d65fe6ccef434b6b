/*
 * Puts the player back into a failed level. Continue starts a coroutine that waits half a second,
 * moves the ball to a restart point with no motion left, and then undoes what GameOver() set up:
 * the panels, IsPopup, the banner and the once-only ad flag. A missing ball skips the move alone;
 * the screen and the clock are still restored.
 */
#include "gameplay/Ball1.h"
#include "gameplay/CheckPointController.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Level_Settings.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"

void LevelManager::Continue() { startRoutine(ContinueWithDelay(), "ContinueWithDelay"); }

engine::Routine LevelManager::ContinueWithDelay() {
  co_await engine::waitSeconds(0.5f);
  engine::Log::write("I am in ReSpawn");
  DisableObject(SplashClone);
  DisableObject(PartsClone);
  if (!Ball) {
    engine::Log::warning("LevelManager: respawn without a Ball; nothing to put back");
  } else {
    engine::Transform& ball = Ball->transform();
    // Detached first, so that the ball no longer follows a former parent once it is placed.
    ball.setParent(nullptr);
    // With no checkpoint reached and none preset the ball goes back to the level's start.
    engine::GameObject* checkpoint =
        checkPointControl ? checkPointControl->lastCheckPoint.get() : nullptr;
    if (checkpoint) {
      ball.setPosition(checkpoint->transform().position());
    } else if (LevelSettings && LevelSettings->BallPosition) {
      engine::Log::write("LevelManager: no checkpoint reached; respawning at the level start");
      ball.setPosition(LevelSettings->BallPosition->position());
    } else {
      engine::Log::warning(
          "LevelManager: no checkpoint and no level start; respawning where the ball is");
    }
    ball.setRotation(engine::math::identity());
    if (auto* ballControl = Ball->getComponent<Ball1>()) ballControl->isRespawning = false;
    m_Rigidbody = Ball->getComponent<engine::Rigidbody>();
    if (m_Rigidbody) {
      // Old spin and speed would otherwise carry on from the new position.
      m_Rigidbody->setAngularVelocity(engine::Vec3(0));
      m_Rigidbody->setVelocity(engine::Vec3(0));
    }
    EnableObject_Delay(Ball.get());
  }
  DisableObject(Panel_LevelFailed);
  EnableObject(Panel_GamePlay);
  Game_Manager::Instance().IsPopup = false;
  playBGMusic();
  // Cleared so that the 30-second and 10-second warnings can come again, and the next outcome can
  // show its ads.
  IsOnce_HurryUp = false;
  IsOnce_Alert = false;
  Display_Ad_Once = false;
  invoke("StartCounter", 2);
  TimeMode();
  Ad_Handler("HideBanner");
}
