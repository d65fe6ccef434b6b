#pragma once

#include "gameplay/LevelPlay.h"
#include "platform/audio/Audio.h"
#include "platform/core/Asset.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "platform/ui/Ui.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CheckPointController;

// The controller of every scene: screens, loading, audio and settings, dialogs, the show and hide
// helpers, the level being played and the ad commands. Shell components reach it via Instance();
// gameplay components reach the level-play part of it (state and steps, in LevelPlay) through
// LevelPlay::current(). Everything runs on the game thread.
class LevelManager : public engine::Component, public LevelPlay {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<LevelManager>& t);

  using ObjRef = LevelPlay::ObjRef;

  // The current scene's controller, or nullptr once it has been destroyed with its scene.
  static LevelManager* Instance();

  // ---- screen state, switches, shell panels ----
  bool IsMenu = false;
  bool IsLevelSelection = false;
  bool IsGamePlay = false;
  bool IsInventory = false;
  bool IsOneScene = false;
  bool isExit = false;
  bool TestMode = false;
  bool ReSet_SavedKeys = false;
  ObjRef Panel_Menu;
  ObjRef Panel_GamePlay;
  ObjRef Panel_Exit;
  ObjRef Panel_Pause;
  engine::Ref<engine::Text> LevelNo_Display;
  engine::Ref<engine::Text> MyBalance_Display;
  int MyBalance = 0;
  std::vector<std::shared_ptr<engine::Material>> skyboxes;
  int randomSkybox = 0;
  ObjRef Boat;
  engine::Ref<engine::AudioSource> LevelStart_Sfx;

  // ---- loading screen ----
  std::string SceneName;
  bool is_Loading = false;
  float LoadingTime = 0;
  float LoadingCounter = 0;
  ObjRef Panel_Loading;
  engine::Ref<engine::Image> Loading_Bar;
  engine::Ref<engine::Image> Loading_Spin;
  engine::Ref<engine::Image> Loading;
  std::vector<std::shared_ptr<engine::Sprite>> Loading_Texture;
  engine::Ref<engine::Text> loading_Percentage_Display;
  std::shared_ptr<engine::AsyncLoad> _async;

  // ---- audio and settings ----
  engine::Ref<engine::AudioSource> Click_Sfx;
  engine::Ref<engine::AudioSource> BG_Music;
  std::vector<engine::Ref<engine::AudioSource>> allAudioSources;
  ObjRef Panel_Settings;
  engine::Ref<engine::Button> Music_Menu;
  engine::Ref<engine::Button> Sound_Menu;
  engine::Ref<engine::Button> Vibtate_Menu;
  std::shared_ptr<engine::Sprite> M_ON;
  std::shared_ptr<engine::Sprite> M_OFF;
  std::shared_ptr<engine::Sprite> S_ON;
  std::shared_ptr<engine::Sprite> S_OFF;
  std::shared_ptr<engine::Sprite> V_ON;
  std::shared_ptr<engine::Sprite> V_OFF;

  // ---- panels opened from the menu ----
  ObjRef Panel_LevelSelection;
  ObjRef Panel_Inventory;

  // ---- dialogs and helpers ----
  ObjRef Panel_PrivacyPolicy;
  ObjRef Panel_AdConsent;
  ObjRef Panel_Instructions;
  engine::Ref<engine::Text> Instructions_Display;
  ObjRef Panel_Tutorial;
  ObjRef Story_Panel;
  std::vector<ObjRef> Msgs;
  ObjRef FadeIn;
  ObjRef FadeOut;
  engine::Ref<engine::Button> Settings_Play;
  engine::Ref<engine::Button> Re_Play;
  std::vector<ObjRef> Control;
  int ControllerId = 0;

  // ---- level play (besides the state shared with gameplay in LevelPlay) ----
  int MySelected_Level = 0;
  int Upcominglevel = 0;
  int LevelDisplayNo = 0;
  bool Endless = false;
  bool AllTimeBased = false;
  bool CalculateStars = false;
  std::vector<ObjRef> GamePlay_Levels;
  std::vector<ObjRef> GamePlay_Environment;
  engine::Ref<engine::Transform> Levels_Container;
  engine::Ref<engine::Transform> Environment_Container;
  ObjRef Ball;
  engine::Ref<engine::MeshRenderer> BallRenderer;
  engine::Ref<engine::Rigidbody> m_Rigidbody;
  engine::Ref<CheckPointController> checkPointControl;
  engine::Ref<engine::Image> Counter_Image;
  std::vector<std::shared_ptr<engine::Sprite>> Counter_Texture;
  float CounterTime = 0;
  bool Is_CounterStarted = false;
  engine::Ref<engine::Button> StartGame;
  std::vector<ObjRef> Star;
  float seconds = 59.0f;
  float minutes = 0;
  bool IsOnce_HurryUp = false;
  bool IsOnce_Alert = false;
  ObjRef TimeDown;
  engine::Ref<engine::Text> TimeDown_Display;
  engine::Ref<engine::AudioSource> Alert_Sfx;
  bool Display_Ad_Once = false;
  int CollisionCount = 0;
  ObjRef Panel_LevelFailed;
  ObjRef Panel_LevelComplete;
  ObjRef Panel_LevelDraw;
  ObjRef Panel_GameComplete;
  engine::Ref<engine::Text> PreviousTime;
  engine::Ref<engine::Text> CurrentTime;
  engine::Ref<engine::Text> TotalTime;
  ObjRef star1;
  ObjRef star2;
  ObjRef star3;
  engine::Ref<engine::AudioSource> Complete_Sfx;
  engine::Ref<engine::AudioSource> Fail_Sfx;

  // ---- level selection ----
  std::vector<engine::Ref<engine::Button>> LevelButton;
  std::vector<ObjRef> Level_Tray;
  ObjRef LeftBtn;
  ObjRef RightBtn;
  int LevelTray_index = 0;
  // Developer switches applied on every entry of the screen; only one set at a time acts.
  bool UnlockAll_Levels = false;
  bool LockAll_Levels = false;
  bool Unlock_LimitedLevels = false;
  int LevelsToUnlock = 0;

  // ---- item shop ----
  std::vector<engine::Ref<engine::Button>> ItemButton;
  std::vector<ObjRef> Inventory_Tray;
  std::vector<int> PriceList;
  int ItemPrice = 0;
  engine::Ref<engine::Text> ItemPrice_Text;
  int Total_UnlockedItems = 0;
  int MySelected_Item = 0;
  ObjRef NewItem_Notification;
  ObjRef ItemUnlocked_Popup;
  engine::Ref<engine::Button> Unlock;
  int RandomNumer = 0;
  bool UnlockOnce = false;
  engine::Ref<engine::Image> UnlockedItem_Image;
  std::vector<std::shared_ptr<engine::Sprite>> ItemUnlocked_Texture;
  // Developer switches applied on every shop entry; only one set at a time acts.
  bool UnlockAll_Items = false;
  bool LockAll_Items = false;
  bool Unlock_LimitedItems = false;
  int ItemsToUnlock = 0;

  // ---- ads ----
  ObjRef Panel_WatchAd;
  ObjRef Panel_NoAd_Available;

  // ---- engine hooks ----
  // Creation steps: time scale, Instance slot, developer switches, progress fields.
  void onCreate() override;
  // Start steps: music, the scene's first screen, the level start sound.
  void onStart() override;
  // Frame step: named load, back key, reset switch, balance label, level timer, start countdown.
  void onUpdate() override;
  void onDestroy() override;

  // ---- screens ----
  void EnableMainMenu();
  void EnableLevelSelection();
  void EnableGamePlay();
  void EnableInventory();
  void EscapeHandler();
  void Pause();
  void Pause_Resume();
  engine::Routine PlayLevelStartSound();
  void ChearHowToplay();

  // ---- loading ----
  void LoadScene(int x);
  void LoadScene(std::string Name);
  engine::Routine Load(int SceneId);
  void Play();
  void Play_LevelSelection();
  void LevelSelectionClose();
  void Play_Inventory();
  void InventoryClose();
  void IncreaseLevel();
  void DecreaseLevel();

  // ---- audio and settings ----
  void playBGMusic();
  void StopAllAudio();
  void Stop_Audio(engine::AudioSource* Clip);
  void Play_Audio(engine::AudioSource* Clip) override;
  void play_ClickSound() override;
  void MusicHandler();
  void SoundHandler();
  void VibrationHandler();
  void SettingsStatus();
  void Setting();
  void SettingClose();

  // ---- dialogs ----
  void PrivacyPolicy();
  void PolicyVisit();
  void PolicyAccept();
  void ConsentAccept();
  void ExitYes();
  void ExitNo();
  void RateUs();
  void MoreGames();
  engine::Routine HitUrl(std::string Url);
  void Show_Instructions();
  void Show_Instructions(float Delay);
  engine::Routine Show_Instructions_Delay(float Delay);
  engine::Routine Play_InstructionsText();
  void Instruction_Ok();
  void Tutorial_Ok();
  void Show_Story();
  void Story_Ok();
  void Show_Message(int Index);
  void SetFadeIn();
  void SetFadeOut();
  void TurnOn_MainCamera(engine::Camera* Cam);
  void TurnOff_MainCamera(engine::Camera* Cam);
  void InteractableTrue();
  void InteractableFalse();
  void ToggleControls();

  // ---- show and hide helpers ----
  using LevelPlay::DisableObject;
  using LevelPlay::EnableObject;
  void EnableObject(engine::GameObject* Obj) override;
  void DisableObject(engine::GameObject* Obj) override;
  void EnableObject(const std::vector<ObjRef>& list);
  void DisableObject(const std::vector<ObjRef>& list);
  void EnableObject_Delay(engine::GameObject* Obj);
  void EnableObject_Delay(const std::vector<ObjRef>& Array);
  void DisableObject_Delay(engine::GameObject* Obj);
  void DisableObject_Delay(const std::vector<ObjRef>& Array);
  engine::Routine E_Delay(ObjRef Obj);
  engine::Routine E_Delay(std::vector<ObjRef> Array);
  engine::Routine D_Delay(ObjRef Obj);
  engine::Routine D_Delay(std::vector<ObjRef> Array);

  // ---- level set-up and countdown ----
  void Set_GamePlay();
  void SetBallTexture();
  void Counter();
  void StartCounter();
  void Start_Game();
  void AttemptStatus() override;
  void TimeMode();

  // ---- level timer and records ----
  void TimeDown_Calculation();
  void GetSetLevelCompleteionTime();
  std::string ReadBestTime();
  std::string ReadCurrentTIme();
  std::string ReadTotalTime();

  // ---- outcomes ----
  void GameOver(float Delay) override;
  engine::Routine GameOver_Delay(float Delay);
  void GameOver();
  void LevelComplete(float Delay) override;
  engine::Routine LevelComplete_Delay(float Delay);
  void LevelComplete();
  void LevelDraw(float Delay);
  engine::Routine LevelDraw_Delay(float Delay);
  void LevelDraw();
  void Reward(int Amount);
  void RewardSystem(int Prize);
  void SetNextlevel();
  void PlayNext();

  // level selection (and the shop's paging cursor)
  void SelectedLevel_Status();
  void Set_MySelected_Level(int MySelected_Level);
  void Next(std::string SceneName);
  void Previous(std::string SceneName);

  // ---- item shop ----
  void SelectedItem_Status(int Inventory_index);
  void Set_MySelected_Item(int MySelected_Item);
  void UnlockRandom();
  // Every item button's lock badge, selection marker and owned marker from the store, and the
  // selected item's tray.
  void Inventory_Status();

  // ---- respawn ----
  void Continue() override;
  engine::Routine ContinueWithDelay();

  // ---- ads ----
  void Ad_Handler(std::string Call);
  void RewardSuccess();
  void RewardFail();
  void Banner_Ad();
  void Interstitial_Ad();

 private:
  using ButtonList = std::vector<engine::Ref<engine::Button>>;
  void UnlockStatus(const ButtonList& CheckList, int CheckId);
  // The unlock key of button i of a list (progress::ButtonUnlocked).
  static std::string unlockKey(const engine::Button& button, size_t i);
  void UnlockAll(const ButtonList& CheckList);
  void LockAll(const ButtonList& CheckList);
  void UnlockLimited(const ButtonList& CheckList, int count);
  // Applies the one switch that is set; false when none or several are.
  bool applyUnlockSwitches(const ButtonList& CheckList, bool unlockAll, bool lockAll, bool limited,
                           int count);
  // Shop steps.
  void Purchase(int _Price);
  void UnlockedPopup(int RandomNumer);
  void UpdatePriceList();
  void UnlockButton_Status();
  // One draw of the random unlock; false when the balance cannot pay the item it found.
  bool unlockDraw();
  void itemMarkers(engine::Button& button, bool owned, bool isSelection);
  void showTray(int index);
  void namedLoadStep();
  // The stored selected level (the index the records belong to).
  int storedLevel() const;
  // Level index valid for `list`, logged when the stored one lies outside it; -1 for an empty list.
  int clampedLevel(size_t count, const char* what) const;
  // Level the time and star records belong to: the one just played while a completion runs.
  int recordLevel() const;
  // Refreshes MyBalance and its label when the stored balance may have changed since last shown.
  void showBalance();

  int m_recordLevel = -1;
  // The wallet's revision the label shows; none yet, so the first frame draws it.
  std::optional<std::uint64_t> m_shownBalance;
};
