#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

#include <concepts>

namespace engine {
class AudioSource;
}
class ChaseCamera;
class Level_Settings;

// What the gameplay components read, write and call on the controller of the level being played:
// the level-play state they share with it and the few controller steps their reactions start. The
// scene's controller implements it and registers itself; gameplay reaches it only through
// current(), so it never depends on the controller's own header. Game thread only.
class LevelPlay {
 public:
  using ObjRef = engine::Ref<engine::GameObject>;

  // The controller of the current scene, or nullptr before one is created and once it has been
  // destroyed (with its scene). Ask again in every hook; do not keep the pointer.
  static LevelPlay* current();

  // ---- level-play state ----
  // The player controls the ball: set when the start countdown ends, cleared by a fall or the
  // finish.
  bool Is_GameStarted = false;
  // The ball touches nothing, so a jump is refused; follows the ball's contacts alone, through
  // ballTouches().
  bool InAir = false;
  // The ball has just been put back after a fall; its next landing on a moving platform pins it.
  bool ReSpawn = false;
  // The moving platform the ball touched last; the ball rides it as its child.
  engine::Ref<engine::Transform> ReSpawnPosition;
  // Falls used in this level; two are forgiven.
  int Attempt = 0;
  // The splash and fragment clones of the last fall; the respawn hides them.
  ObjRef SplashClone;
  ObjRef PartsClone;
  // A timed level's clock ran out: its failure is under way, so the boat no longer finishes it.
  bool IsTimeOver = false;
  // The current level's settings record, set when the level is set up; may be empty.
  engine::Ref<Level_Settings> LevelSettings;

  // ---- scene objects the gameplay reactions show, hide, play or steer (scene-assigned) ----
  ObjRef WatchAd;         // the offer to continue after a rewarded video
  ObjRef BlockControls;   // the blocker over the on-screen controls
  ObjRef Celebration;     // shown at the finish of the early levels
  ObjRef Panel_Controls;  // the on-screen controls
  engine::Ref<engine::AudioSource> Checkpoint_Sfx;
  engine::Ref<ChaseCamera> FollowCamera;

  // The one writer of InAir: a contact of the ball beginning or persisting (true) puts it on the
  // ground, one ending (false) in the air.
  void ballTouches(bool touching) { InAir = !touching; }

  // From this level index on the boat is hidden and the finish plays the six particle systems of
  // "CelebrationParticles" instead of showing Celebration.
  static constexpr int kFirstParticleFinishLevel = 25;

  // ---- controller steps ----
  // Each is called from a gameplay component's hook. None destroys the controller or loads a
  // scene at once; what must wait runs later as the controller's own timed routine.

  // Starts the respawn procedure (a routine on the controller). Call once per forgiven fall.
  virtual void Continue() = 0;
  // Plays the fail sound now and opens the fail outcome after `Delay` seconds of scaled time.
  // Leaves Is_GameStarted alone: the caller clears it.
  virtual void GameOver(float Delay) = 0;
  // Plays the completion sound now and opens the completion outcome after `Delay` seconds of scaled
  // time. Leaves Is_GameStarted alone: the caller clears it.
  virtual void LevelComplete(float Delay) = 0;
  // Refreshes the attempt indicators from Attempt; call after changing it.
  virtual void AttemptStatus() = 0;
  // Show and hide helpers: skip a missing object; may not destroy it.
  virtual void EnableObject(engine::GameObject* Obj) = 0;
  virtual void DisableObject(engine::GameObject* Obj) = 0;
  void EnableObject(const ObjRef& Obj) { EnableObject(Obj.get()); }
  void DisableObject(const ObjRef& Obj) { DisableObject(Obj.get()); }
  // Plays `Clip` when sound is switched on; skips a missing one.
  virtual void Play_Audio(engine::AudioSource* Clip) = 0;
  // A button's click and buzz, as the sound and vibration switches allow; for the screens above
  // gameplay that have no controller header of their own to reach.
  virtual void play_ClickSound() = 0;

 protected:
  LevelPlay() = default;
  LevelPlay(const LevelPlay&) = default;
  LevelPlay& operator=(const LevelPlay&) = default;
  virtual ~LevelPlay() = default;

  // Makes `controller` the one current() returns until clearCurrent() or its destruction. Call from
  // the controller's creation hook.
  template <class C>
  requires std::derived_from<C, engine::Component> && std::derived_from<C, LevelPlay>
  static void setCurrent(C& controller) { registerCurrent(controller, controller); }
  // Empties the slot if `controller` holds it. Call from the controller's destruction hook.
  static void clearCurrent(const LevelPlay& controller);

 private:
  static void registerCurrent(engine::Component& owner, LevelPlay& controller);
};
