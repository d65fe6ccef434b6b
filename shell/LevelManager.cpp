/*
 * Runs a scene's controller from creation to teardown. onCreate claims the level-play slot,
 * applies the developer switches and loads progress from the store; onStart then opens the screen
 * the scene flagged, which relies on those loaded fields. Each screen method sets its own flag and
 * clears the other three, and onUpdate reads the flags to decide which per-frame steps run.
 * Pausing and the exit question share the time scale and the pop-up flag with the rest of the
 * game, so what they set has to be undone. bindType lists the names through which scene files
 * reach all this.
 */
#include "shell/LevelManager.h"

#include "gameplay/CheckPointController.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Level_Settings.h"
#include "gameplay/ProgressKeys.h"
#include "gameplay/Wallet.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"
#include "services/AnalyticsReporter.h"
#include "shell/LevelManagerInternal.h"

#include <string>

using engine::GameObject;

// The level-play slot holds the controller behind a handle, so it reads empty once the controller
// goes with its scene.
LevelManager* LevelManager::Instance() { return dynamic_cast<LevelManager*>(LevelPlay::current()); }

// The order matters: the switches rewrite the store first, and the progress fields are read last,
// so they hold what the switches left behind.
void LevelManager::onCreate() {
  auto& e = engine();
  auto& store = e.store();
  // Undoes the 0 that Pause sets, in case the previous scene was left without Pause_Resume.
  e.time().setTimeScale(1);
  // Only an empty slot is claimed, so the first controller created stays the current one.
  if (LevelPlay* running = LevelPlay::current(); !running) {
    setCurrent(*this);
  } else if (running != this) {
    // A second controller in one scene goes; its creation steps still run below.
    e.destroy(gameObject());
  }
  e.device().setSleepTimeoutNever(true);
  // The flag lives in Game_Manager, not in the scene. Pause and EscapeHandler raise it, and a
  // scene that began with it raised would count as having a dialog open.
  Game_Manager::Instance().IsPopup = false;
  e.input().multiTouchEnabled = true;
  e.audio().setVolume(1.0f);
  // Writes the scene's own level and balance over the saved ones, once. MyBalance is read back
  // afterwards so that it holds the amount the wallet kept.
  if (TestMode) {
    TestMode = false;
    progress::MySelected_Level.set(store, MySelected_Level);
    Wallet wallet(store);
    wallet.set(MyBalance);
    MyBalance = wallet.balance();
  }
  // Runs after the test values are written, so with both switches set the wipe removes those
  // values too.
  if (ReSet_SavedKeys) {
    ReSet_SavedKeys = false;
    store.deleteAll();
  }
  MySelected_Level = progress::MySelected_Level.get(store);
  // Levels are stored from 0 but shown from 1: a stored index of 4 gives Upcominglevel 5 and,
  // outside Endless, LevelDisplayNo 5. Endless keeps a display counter of its own in the store.
  Upcominglevel = MySelected_Level + 1;
  LevelDisplayNo = Endless ? progress::LevelDisplayNo.get(store) : MySelected_Level + 1;
}

void LevelManager::onStart() {
  playBGMusic();
  // A one-scene build opens on the menu whatever the other flags say. The switch is cleared here,
  // so it acts once.
  if (IsOneScene) {
    IsOneScene = false;
    IsMenu = true;
    EnableMainMenu();
  } else {
    // The flags are read one after another, and each screen method clears the other three. The
    // first flag set in this order therefore wins: with IsMenu and IsGamePlay both set, only the
    // menu opens.
    if (IsMenu) EnableMainMenu();
    if (IsLevelSelection) EnableLevelSelection();
    if (IsGamePlay) EnableGamePlay();
    if (IsInventory) EnableInventory();
  }
  startRoutine(PlayLevelStartSound(), "PlayLevelStartSound");
}

void LevelManager::onUpdate() {
  auto& store = engine().store();
  if (is_Loading) namedLoadStep();
  // The back key opens the exit question on the main menu only; the other screens leave the key
  // alone.
  if (IsMenu && !IsGamePlay && !IsInventory && !IsLevelSelection) EscapeHandler();
  // Tested each frame as well as at creation, so the switch can be set while the game runs. The
  // wipe touches the store alone: fields read earlier, such as MySelected_Level, keep their values
  // until they are read again.
  if (ReSet_SavedKeys) {
    ReSet_SavedKeys = false;
    store.deleteAll();
  }
  showBalance();
  // LevelSettings can be unset, so it is tested before its flag is read.
  if (LevelSettings && LevelSettings->is_TimeBased) TimeDown_Calculation();
  // Counter is stepped every frame for as long as Is_CounterStarted stays set, and its image is
  // kept visible meanwhile.
  if (IsGamePlay && Is_CounterStarted) {
    if (Counter_Image) EnableObject(&Counter_Image->gameObject());
    Counter();
  }
}

// The next scene's controller claims the slot only if it reads empty, so this one gives it up on
// the way out.
void LevelManager::onDestroy() { clearCurrent(*this); }

void LevelManager::showBalance() {
  const Wallet wallet(engine().store());
  // This runs every frame, so an unchanged revision ends it before the balance is read and the
  // text rebuilt.
  if (m_shownBalance == wallet.revision()) return;
  m_shownBalance = wallet.revision();
  MyBalance = wallet.balance();
  // The label is optional; MyBalance is refreshed in scenes without one too.
  if (MyBalance_Display) MyBalance_Display->text = std::to_string(MyBalance);
}

// ---- screens ----

void LevelManager::EnableMainMenu() {
  IsMenu = true;
  IsLevelSelection = IsGamePlay = IsInventory = false;
  DisableObject(Panel_GamePlay);
  // Nothing is sent to the ads from here until the policy has been accepted; until then the
  // privacy panel stands in for the menu. "initialize" goes out before "ShowBanner", so the banner
  // request comes after the set-up request.
  if (progress::PolicyAccept.get(engine().store()) != 0) {
    Ad_Handler("initialize");
    Ad_Handler("ShowBanner");
    DisableObject(Panel_PrivacyPolicy);
    EnableObject(Panel_Menu);
  } else {
    EnableObject(Panel_PrivacyPolicy);
    DisableObject(Panel_Menu);
  }
}

void LevelManager::EnableLevelSelection() {
  auto& store = engine().store();
  IsLevelSelection = true;
  IsMenu = IsGamePlay = IsInventory = false;
  // Trays run from 0 to 3, so the left arrow goes on the first and the right arrow on the last.
  const int tray = progress::LevelTray_index.get(store);
  if (tray == 0) DisableObject(LeftBtn);
  if (tray == 3) DisableObject(RightBtn);
  // The switches change the stored unlocks, so they run before UnlockStatus draws the buttons from
  // them.
  applyUnlockSwitches(LevelButton, UnlockAll_Levels, LockAll_Levels, Unlock_LimitedLevels,
                      LevelsToUnlock);
  // Unlocks the first level after the switches have run, so even LockAll_Levels leaves one level
  // to play.
  progress::Unlocked_Level.set(store, 0, 1);
  UnlockStatus(LevelButton, MySelected_Level);
  LevelTray_index = progress::LevelTray_index.get(store);
  showTray(LevelTray_index);
}

void LevelManager::EnableGamePlay() {
  auto& store = engine().store();
  randomSkybox = shell_detail::randomRange(0, 3);
  // When the list is shorter than the draw needs, the current skybox stays and a warning is
  // logged, rather than reading past the end.
  if (static_cast<size_t>(randomSkybox) < skyboxes.size()) {
    engine().renderSettings().skybox = skyboxes[static_cast<size_t>(randomSkybox)];
  } else {
    engine::Log::warning("LevelManager: skyboxes has no entry " + std::to_string(randomSkybox));
  }
  IsGamePlay = true;
  IsMenu = IsLevelSelection = IsInventory = false;
  Ad_Handler("HideBanner");
  // The loading panel goes after a delay, while the level is set up beneath it.
  if (Panel_Loading) DisableObject_Delay(Panel_Loading.get());
  DisableObject(Panel_Menu);
  EnableObject(Panel_GamePlay);
  Set_GamePlay();
  // Anything but 1 means the hint has not been completed, so a fresh store shows it in place of
  // the level number.
  if (progress::HowToPlay.get(store) != 1) {
    if (LevelNo_Display) LevelNo_Display->text = "How To Play";
    // The operation is found by its name, odd spelling included, so this string and the method
    // must change together. Until it runs, seven seconds from now, the stored value stays as it
    // was.
    invoke("ChearHowToplay", 7);
  } else if (LevelNo_Display) {
    // Endless shows the stored counter plus one, while the other mode already had one added in
    // onCreate. A stored counter of 7 and a stored level index of 7 therefore both read "Lv. 8".
    LevelNo_Display->text = "Lv. " + std::to_string(Endless ? LevelDisplayNo + 1 : LevelDisplayNo);
  }
  if (LevelNo_Display) {
    // The label's parent is switched on as well, since text under an inactive parent would not be
    // seen.
    if (engine::Transform* parent = LevelNo_Display->transform().parent()) {
      EnableObject(&parent->gameObject());
    }
  }
  // From this level on the finish uses particles instead of the boat. The level is read from the
  // store again, not from the field.
  if (progress::MySelected_Level.get(store) >= kFirstParticleFinishLevel) {
    DisableObject(Boat);
    // Found by name, so renaming the scene object turns this step off with a warning. It is the
    // last step of the method, so returning early skips nothing else.
    GameObject* particles = engine().find("CelebrationParticles");
    if (!particles) {
      engine::Log::warning("LevelManager: no scene object named CelebrationParticles");
      return;
    }
    engine::Transform& t = particles->transform();
    // Handles the first six children and ignores further ones. With four children, the four are
    // stopped, then one warning is logged and the loop ends. A child without a particle system is
    // passed over.
    for (size_t i = 0; i < 6; ++i) {
      if (i >= t.childCount()) {
        engine::Log::warning("LevelManager: CelebrationParticles has fewer than six children");
        break;
      }
      if (auto* ps = t.child(i)->gameObject().getComponent<engine::ParticleSystem>()) ps->stop();
    }
  }
}

void LevelManager::EnableInventory() {
  auto& store = engine().store();
  IsInventory = true;
  IsMenu = IsLevelSelection = IsGamePlay = false;
  // The recount is needed only when a switch was applied; otherwise the stored count is still
  // right.
  if (applyUnlockSwitches(ItemButton, UnlockAll_Items, LockAll_Items, Unlock_LimitedItems,
                          ItemsToUnlock)) {
    // The owned count prices the next unlock: it must follow what the switch changed.
    int owned = 0;
    // Counts the keys that read 1 and skips empty button slots: keys of 1, 0, 1 and 1 give 3.
    for (size_t i = 0; i < ItemButton.size(); ++i) {
      if (ItemButton[i] && store.getInt(unlockKey(*ItemButton[i], i)) == 1) ++owned;
    }
    progress::Total_UnlockedItems.set(store, owned);
  }
  // A new or wiped store, or a recount of 0, gets item 0 for free and a count of 1, so the shop
  // never opens with nothing owned.
  if (progress::Total_UnlockedItems.get(store) <= 0) {
    progress::Unlocked_Item.set(store, 0, 1);
    progress::Total_UnlockedItems.set(store, 1);
  }
  // The fields are read only after the switches and the free item have settled the store, and
  // before the button states are drawn from them.
  Total_UnlockedItems = progress::Total_UnlockedItems.get(store);
  MySelected_Item = progress::MySelected_Item.get(store);
  UnlockStatus(ItemButton, MySelected_Item);
  UnlockButton_Status();
}

void LevelManager::EscapeHandler() {
  // isExit lets the steps run once per opening, so a key that reads as down over several frames
  // does not repeat them. Without a Panel_Exit in the scene the key does nothing.
  if (engine().input().getKey(engine::Key::Escape) && Panel_Exit && !isExit) {
    isExit = true;
    Ad_Handler("HideBanner");
    EnableObject(Panel_Exit);
    Game_Manager::Instance().IsPopup = true;
  }
}

void LevelManager::Pause() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::PauseClicked,
                                 std::to_string(MySelected_Level));
  // The sounds are stopped before the click is played; the other way round the click would be cut
  // off too.
  StopAllAudio();
  play_ClickSound();
  EnableObject(BlockControls);
  EnableObject(Panel_Pause);
  Game_Manager::Instance().IsPopup = true;
  // Stops game time until Pause_Resume, or the onCreate of the next controller, sets the scale
  // back to 1.
  engine().time().setTimeScale(0);
}

// Mirrors Pause step by step: whatever Pause shows, raises or stops has to be put back here, or it
// outlasts the pause.
void LevelManager::Pause_Resume() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::ResumedFromPause,
                                 std::to_string(MySelected_Level));
  play_ClickSound();
  DisableObject(BlockControls);
  DisableObject(Panel_Pause);
  Game_Manager::Instance().IsPopup = false;
  // Pause stopped all audio, so the music has to be started again.
  playBGMusic();
  engine().time().setTimeScale(1);
}

engine::Routine LevelManager::PlayLevelStartSound() {
  co_await engine::waitSeconds(0.5f);
  // The reference is resolved after the half-second wait, so no raw pointer is held while the
  // routine is suspended.
  Play_Audio(LevelStart_Sfx.get());
}

// Stores the 1 that EnableGamePlay looks for; from then on levels show their number instead of the
// hint.
void LevelManager::ChearHowToplay() { progress::HowToPlay.set(engine().store(), 1); }

// ---- registration ----

#include "gameplay/ChaseCamera.h"

// The strings are the contract with scene files: a member can be renamed as long as its string
// stays. A new field or operation is out of a scene's reach until it has a line here.
void LevelManager::bindType([[maybe_unused]] engine::TypeBuilder<LevelManager>& t) {
  using LM = LevelManager;
  using engine::GameObject;
  // screen state, switches, shell panels
  t.field("IsMenu", &LM::IsMenu);
  t.field("IsLevelSelection", &LM::IsLevelSelection);
  t.field("IsGamePlay", &LM::IsGamePlay);
  t.field("IsInventory", &LM::IsInventory);
  t.field("IsOneScene", &LM::IsOneScene);
  t.field("TestMode", &LM::TestMode);
  t.field("ReSet_SavedKeys", &LM::ReSet_SavedKeys);
  t.field("Panel_Menu", &LM::Panel_Menu);
  t.field("Panel_GamePlay", &LM::Panel_GamePlay);
  t.field("Panel_Exit", &LM::Panel_Exit);
  t.field("Panel_Pause", &LM::Panel_Pause);
  t.field("BlockControls", &LM::BlockControls);
  t.field("LevelNo_Display", &LM::LevelNo_Display);
  t.field("MyBalance_Display", &LM::MyBalance_Display);
  t.field("MyBalance", &LM::MyBalance);
  t.field("skyboxes", &LM::skyboxes);
  t.field("Boat", &LM::Boat);
  t.field("LevelStart_Sfx", &LM::LevelStart_Sfx);
  // loading screen
  t.field("Panel_Loading", &LM::Panel_Loading);
  t.field("Loading_Bar", &LM::Loading_Bar);
  t.field("Loading_Spin", &LM::Loading_Spin);
  t.field("Loading", &LM::Loading);
  t.field("Loading_Texture", &LM::Loading_Texture);
  t.field("loading_Percentage_Display", &LM::loading_Percentage_Display);
  // audio and settings
  t.field("Click_Sfx", &LM::Click_Sfx);
  t.field("BG_Music", &LM::BG_Music);
  t.field("Panel_Settings", &LM::Panel_Settings);
  t.field("Music_Menu", &LM::Music_Menu);
  t.field("Sound_Menu", &LM::Sound_Menu);
  t.field("Vibtate_Menu", &LM::Vibtate_Menu);
  t.field("M_ON", &LM::M_ON);
  t.field("M_OFF", &LM::M_OFF);
  t.field("S_ON", &LM::S_ON);
  t.field("S_OFF", &LM::S_OFF);
  t.field("V_ON", &LM::V_ON);
  t.field("V_OFF", &LM::V_OFF);
  t.field("Panel_LevelSelection", &LM::Panel_LevelSelection);
  t.field("Panel_Inventory", &LM::Panel_Inventory);
  // dialogs and helpers
  t.field("Panel_PrivacyPolicy", &LM::Panel_PrivacyPolicy);
  t.field("Panel_AdConsent", &LM::Panel_AdConsent);
  t.field("Panel_Instructions", &LM::Panel_Instructions);
  t.field("Instructions_Display", &LM::Instructions_Display);
  t.field("Panel_Tutorial", &LM::Panel_Tutorial);
  t.field("Story_Panel", &LM::Story_Panel);
  t.field("Msgs", &LM::Msgs);
  t.field("FadeIn", &LM::FadeIn);
  t.field("FadeOut", &LM::FadeOut);
  t.field("Settings_Play", &LM::Settings_Play);
  t.field("Re_Play", &LM::Re_Play);
  t.field("Control", &LM::Control);
  // level play
  t.field("MySelected_Level", &LM::MySelected_Level);
  t.field("Endless", &LM::Endless);
  t.field("AllTimeBased", &LM::AllTimeBased);
  t.field("CalculateStars", &LM::CalculateStars);
  t.field("GamePlay_Levels", &LM::GamePlay_Levels);
  t.field("GamePlay_Environment", &LM::GamePlay_Environment);
  t.field("Levels_Container", &LM::Levels_Container);
  t.field("Environment_Container", &LM::Environment_Container);
  t.field("Ball", &LM::Ball);
  t.field("BallRenderer", &LM::BallRenderer);
  t.field("m_Rigidbody", &LM::m_Rigidbody);
  t.field("checkPointControl", &LM::checkPointControl);
  // FollowCamera is declared in LevelPlay, as are WatchAd, Celebration, Panel_Controls and
  // Checkpoint_Sfx below. Registering them here lets a scene set them on the controller itself.
  t.field("FollowCamera", &LM::FollowCamera);
  t.field("Counter_Image", &LM::Counter_Image);
  t.field("Counter_Texture", &LM::Counter_Texture);
  t.field("StartGame", &LM::StartGame);
  t.field("Star", &LM::Star);
  t.field("WatchAd", &LM::WatchAd);
  t.field("Celebration", &LM::Celebration);
  t.field("Panel_Controls", &LM::Panel_Controls);
  t.field("TimeDown", &LM::TimeDown);
  t.field("TimeDown_Display", &LM::TimeDown_Display);
  t.field("Alert_Sfx", &LM::Alert_Sfx);
  t.field("Panel_LevelFailed", &LM::Panel_LevelFailed);
  t.field("Panel_LevelComplete", &LM::Panel_LevelComplete);
  t.field("Panel_LevelDraw", &LM::Panel_LevelDraw);
  t.field("Panel_GameComplete", &LM::Panel_GameComplete);
  t.field("PreviousTime", &LM::PreviousTime);
  t.field("CurrentTime", &LM::CurrentTime);
  t.field("TotalTime", &LM::TotalTime);
  t.field("star1", &LM::star1);
  t.field("star2", &LM::star2);
  t.field("star3", &LM::star3);
  t.field("Complete_Sfx", &LM::Complete_Sfx);
  t.field("Fail_Sfx", &LM::Fail_Sfx);
  t.field("Checkpoint_Sfx", &LM::Checkpoint_Sfx);
  // level selection and item shop
  t.field("LevelButton", &LM::LevelButton);
  t.op("SelectedLevel_Status", &LM::SelectedLevel_Status);
  // The type in angle brackets is that of the argument the operation takes.
  t.op<int>("Set_MySelected_Level", &LM::Set_MySelected_Level);
  t.op<std::string>("Next", &LM::Next);
  t.op<std::string>("Previous", &LM::Previous);
  t.field("Level_Tray", &LM::Level_Tray);
  t.field("LeftBtn", &LM::LeftBtn);
  t.field("RightBtn", &LM::RightBtn);
  t.field("UnlockAll_Levels", &LM::UnlockAll_Levels);
  t.field("LockAll_Levels", &LM::LockAll_Levels);
  t.field("Unlock_LimitedLevels", &LM::Unlock_LimitedLevels);
  t.field("LevelsToUnlock", &LM::LevelsToUnlock);
  t.field("ItemButton", &LM::ItemButton);
  t.field("Inventory_Tray", &LM::Inventory_Tray);
  t.field("PriceList", &LM::PriceList);
  t.field("ItemPrice_Text", &LM::ItemPrice_Text);
  t.field("NewItem_Notification", &LM::NewItem_Notification);
  t.field("ItemUnlocked_Popup", &LM::ItemUnlocked_Popup);
  t.field("Unlock", &LM::Unlock);
  t.field("UnlockedItem_Image", &LM::UnlockedItem_Image);
  t.field("ItemUnlocked_Texture", &LM::ItemUnlocked_Texture);
  t.field("UnlockAll_Items", &LM::UnlockAll_Items);
  t.field("LockAll_Items", &LM::LockAll_Items);
  t.field("Unlock_LimitedItems", &LM::Unlock_LimitedItems);
  t.field("ItemsToUnlock", &LM::ItemsToUnlock);
  t.op<int>("SelectedItem_Status", &LM::SelectedItem_Status);
  t.op<int>("Set_MySelected_Item", &LM::Set_MySelected_Item);
  t.op("UnlockRandom", &LM::UnlockRandom);
  t.op("Inventory_Status", &LM::Inventory_Status);
  // ads
  t.field("Panel_WatchAd", &LM::Panel_WatchAd);
  t.field("Panel_NoAd_Available", &LM::Panel_NoAd_Available);

  // screens
  t.op("EnableMainMenu", &LM::EnableMainMenu);
  t.op("EnableLevelSelection", &LM::EnableLevelSelection);
  t.op("EnableGamePlay", &LM::EnableGamePlay);
  t.op("EnableInventory", &LM::EnableInventory);
  t.op("EscapeHandler", &LM::EscapeHandler);
  t.op("Pause", &LM::Pause);
  t.op("Pause_Resume", &LM::Pause_Resume);
  t.op("ChearHowToplay", &LM::ChearHowToplay);
  // loading
  t.op<int>("LoadScene", &LM::LoadScene);
  // Shares its name with the line above; the argument type picks the overload, scene number or
  // scene name.
  t.op<std::string>("LoadScene", &LM::LoadScene);
  t.op("Play", &LM::Play);
  t.op("Play_LevelSelection", &LM::Play_LevelSelection);
  t.op("LevelSelectionClose", &LM::LevelSelectionClose);
  t.op("Play_Inventory", &LM::Play_Inventory);
  t.op("InventoryClose", &LM::InventoryClose);
  t.op("IncreaseLevel", &LM::IncreaseLevel);
  t.op("DecreaseLevel", &LM::DecreaseLevel);
  // audio and settings
  t.op("playBGMusic", &LM::playBGMusic);
  t.op("StopAllAudio", &LM::StopAllAudio);
  t.op<engine::AudioSource*>("Stop_Audio", &LM::Stop_Audio);
  t.op<engine::AudioSource*>("Play_Audio", &LM::Play_Audio);
  t.op("play_ClickSound", &LM::play_ClickSound);
  t.op("MusicHandler", &LM::MusicHandler);
  t.op("SoundHandler", &LM::SoundHandler);
  t.op("VibrationHandler", &LM::VibrationHandler);
  t.op("SettingsStatus", &LM::SettingsStatus);
  t.op("Setting", &LM::Setting);
  t.op("SettingClose", &LM::SettingClose);
  // dialogs
  t.op("PrivacyPolicy", &LM::PrivacyPolicy);
  t.op("PolicyVisit", &LM::PolicyVisit);
  t.op("PolicyAccept", &LM::PolicyAccept);
  t.op("ConsentAccept", &LM::ConsentAccept);
  t.op("ExitYes", &LM::ExitYes);
  t.op("ExitNo", &LM::ExitNo);
  t.op("RateUs", &LM::RateUs);
  t.op("MoreGames", &LM::MoreGames);
  // The cast picks the overload without arguments; the bare name would be ambiguous, as a version
  // taking a delay exists too.
  t.op("Show_Instructions", static_cast<void (LM::*)()>(&LM::Show_Instructions));
  t.op<float>("Show_Instructions", &LM::Show_Instructions);
  t.op("Instruction_Ok", &LM::Instruction_Ok);
  t.op("Tutorial_Ok", &LM::Tutorial_Ok);
  t.op("Show_Story", &LM::Show_Story);
  t.op("Story_Ok", &LM::Story_Ok);
  t.op<int>("Show_Message", &LM::Show_Message);
  t.op("SetFadeIn", &LM::SetFadeIn);
  t.op("SetFadeOut", &LM::SetFadeOut);
  t.op<engine::Camera*>("TurnOn_MainCamera", &LM::TurnOn_MainCamera);
  t.op<engine::Camera*>("TurnOff_MainCamera", &LM::TurnOff_MainCamera);
  t.op("InteractableTrue", &LM::InteractableTrue);
  t.op("InteractableFalse", &LM::InteractableFalse);
  t.op("ToggleControls", &LM::ToggleControls);
  // show and hide helpers
  t.op<GameObject*>("EnableObject", &LM::EnableObject);
  // The helpers also have overloads for lists of objects; only the single-object forms are
  // registered.
  t.op<GameObject*>("DisableObject", &LM::DisableObject);
  t.op<GameObject*>("EnableObject_Delay", &LM::EnableObject_Delay);
  t.op<GameObject*>("DisableObject_Delay", &LM::DisableObject_Delay);
  // level play
  t.op("Set_GamePlay", &LM::Set_GamePlay);
  t.op("SetBallTexture", &LM::SetBallTexture);
  t.op("Counter", &LM::Counter);
  t.op("StartCounter", &LM::StartCounter);
  t.op("Start_Game", &LM::Start_Game);
  t.op("AttemptStatus", &LM::AttemptStatus);
  t.op("TimeMode", &LM::TimeMode);
  t.op("TimeDown_Calculation", &LM::TimeDown_Calculation);
  t.op("GetSetLevelCompleteionTime", &LM::GetSetLevelCompleteionTime);
  // outcomes
  t.op<float>("GameOver", &LM::GameOver);
  // Each outcome is registered twice under one name, with a delay in a float and without
  // arguments.
  t.op("GameOver", static_cast<void (LM::*)()>(&LM::GameOver));
  t.op<float>("LevelComplete", &LM::LevelComplete);
  t.op("LevelComplete", static_cast<void (LM::*)()>(&LM::LevelComplete));
  t.op<float>("LevelDraw", &LM::LevelDraw);
  t.op("LevelDraw", static_cast<void (LM::*)()>(&LM::LevelDraw));
  t.op<int>("Reward", &LM::Reward);
  t.op<int>("RewardSystem", &LM::RewardSystem);
  t.op("SetNextlevel", &LM::SetNextlevel);
  t.op("PlayNext", &LM::PlayNext);
  // respawn and ads
  t.op("Continue", &LM::Continue);
  // Takes a command word, such as the "ShowBanner" and "HideBanner" sent by the screens above.
  t.op<std::string>("Ad_Handler", &LM::Ad_Handler);
  t.op("RewardSuccess", &LM::RewardSuccess);
  t.op("RewardFail", &LM::RewardFail);
  t.op("Banner_Ad", &LM::Banner_Ad);
  t.op("Interstitial_Ad", &LM::Interstitial_Ad);
}
