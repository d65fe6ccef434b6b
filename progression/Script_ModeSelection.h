#pragma once

#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"

#include <memory>
#include <vector>

// The game-mode screen: which modes are unlocked, which one is chosen, and the load of the chosen
// mode's scene (mode 0 is scene 3, mode 1 scene 4) behind a loading display of its own. Game thread
// only.
class Script_ModeSelection : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Script_ModeSelection>& t);

  engine::Ref<engine::AudioSource> clickSound;  // optional
  std::vector<engine::Ref<engine::Button>> Mode;
  engine::Ref<engine::Text> loading_status;  // optional
  engine::Ref<engine::Image> Loading_Bar;    // optional
  bool Is_Load_Bar = false;
  bool is_Load_Circle = false;
  engine::Ref<engine::GameObject> Loading;  // optional
  bool UnLock_Modes = false;
  bool Lock_Modes = false;
  bool Unlock_Limited = false;
  int No_Of_Modes = 0;

  // Applies the one switch that is set, keeps mode 0 unlocked and shows the buttons' states.
  void onStart() override;

  void play_ClickSound();
  void Set_Mode(int Mode_Id);
  void Selected_Status();
  void LoadScene();
  void LoadScene(int SceneId);
  engine::Routine Load(int SceneId);

 private:
  void ModeStatus();
  void Lock_All_Modes();
  void Unlock_All_Modes();
  void UnLock_Limited_Modes(int count);

  std::shared_ptr<engine::AsyncLoad> _async;
};
