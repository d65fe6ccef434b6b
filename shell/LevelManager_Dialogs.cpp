/*
 * Answers the buttons of the dialogs and drives small widgets of the play field. Handlers switch
 * panels and update shared state: isExit, stored answers, and the IsPopup flag of Game_Manager,
 * which holds the start countdown while it is set. Links all go through the HitUrl routine, and
 * delayed or typed-out instructions run as routines as well, so their callers return at once.
 */
#include "gameplay/GameSettings.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/store/KeyValueStore.h"
#include "shell/LevelManager.h"

#include <string>

// ---- privacy and consent ----

void LevelManager::PrivacyPolicy() {
  isExit = true;
  Ad_Handler("HideBanner");
  play_ClickSound();
  EnableObject(Panel_PrivacyPolicy);
  DisableObject(Panel_Menu);
  // Opening the panel withdraws an earlier acceptance; PolicyAccept writes the 1 again.
  progress::PolicyAccept.set(engine().store(), 0);
}

void LevelManager::PolicyVisit() {
  startRoutine(HitUrl(GameSettings::current().privacyPolicyUrl), "HitUrl");
}

void LevelManager::PolicyAccept() {
  isExit = false;
  // Requested before the banner is scheduled, because Banner_Ad calls straight into the network.
  // This command also records the ad consent.
  Ad_Handler("initialize");
  invoke("Banner_Ad", 0.5f);
  play_ClickSound();
  DisableObject(Panel_PrivacyPolicy);
  EnableObject(Panel_Menu);
  progress::PolicyAccept.set(engine().store(), 1);
}

void LevelManager::ConsentAccept() {
  play_ClickSound();
  DisableObject(Panel_AdConsent);
  EnableObject(Panel_Menu);
  progress::ConsentAccept.set(engine().store(), 1);
}

// ---- exit question ----

void LevelManager::ExitYes() {
  play_ClickSound();
  engine().device().quit();
}

void LevelManager::ExitNo() {
  play_ClickSound();
  isExit = false;
  Ad_Handler("ShowBanner");
  DisableObject(Panel_Exit);
  Game_Manager::Instance().IsPopup = false;
}

// ---- links ----

void LevelManager::RateUs() {
  startRoutine(HitUrl(GameSettings::current().productPageUrl(engine().device().packageId)),
               "HitUrl");
}

void LevelManager::MoreGames() {
  startRoutine(HitUrl(GameSettings::current().storeDeveloperPage), "HitUrl");
}

// The address is taken by value because the routine goes on after its caller has returned. The
// short wait gives the click time to sound before the link opens.
engine::Routine LevelManager::HitUrl(std::string Url) {
  play_ClickSound();
  co_await engine::waitSeconds(0.2f);
  if (!engine().device().openUrl(Url)) {
    engine::Log::warning("LevelManager: could not open the link " + Url);
  }
}

// ---- instructions, tutorial, story ----

void LevelManager::Show_Instructions() {
  // The heading uses Upcominglevel, the one-based number: the level at index 4 reads "Level - 5".
  EnableObject(Panel_Instructions);
  if (Instructions_Display) {
    Instructions_Display->text =
        "Level - " + std::to_string(Upcominglevel) + "\n" + Game_Manager::Instance().Instructions;
  }
}

void LevelManager::Show_Instructions(float Delay) {
  startRoutine(Show_Instructions_Delay(Delay), "Show_Instructions_Delay");
}

engine::Routine LevelManager::Show_Instructions_Delay(float Delay) {
  co_await engine::waitSeconds(Delay);
  Show_Instructions();
}

// Adds one character every 0.125 seconds, so 40 characters take about 5 seconds. The text is
// appended to whatever the display already holds; nothing is cleared here.
engine::Routine LevelManager::Play_InstructionsText() {
  // A copy, so a change to Instructions while the text is being typed does not disturb the loop.
  const std::string text = Game_Manager::Instance().Instructions;
  for (char c : text) {
    if (Instructions_Display) Instructions_Display->text += c;
    // A scaled wait would not end at time scale 0, so a paused game needs the real clock. The
    // scale is read again for each character.
    if (engine().time().timeScale() == 0) {
      co_await engine::waitRealSeconds(0.125f);
    } else {
      co_await engine::waitSeconds(0.125f);
    }
  }
}

void LevelManager::Instruction_Ok() {
  play_ClickSound();
  DisableObject(Panel_Instructions);
}

void LevelManager::Tutorial_Ok() {
  play_ClickSound();
  DisableObject(Panel_Tutorial);
  Game_Manager::Instance().IsPopup = false;
}

// Works as a switch on Is_Story: with the flag clear it opens the story and sets the flag, with
// the flag set it closes the panel. Story_Ok sets the flag too, so a call after it does not reopen
// the story.
void LevelManager::Show_Story() {
  auto& records = Game_Manager::Instance();
  if (records.Is_Story) {
    records.IsPopup = false;
    DisableObject(Story_Panel);
  } else {
    records.IsPopup = true;
    records.Is_Story = true;
    EnableObject(Story_Panel);
  }
}

void LevelManager::Story_Ok() {
  auto& records = Game_Manager::Instance();
  records.IsPopup = false;
  play_ClickSound();
  DisableObject(Story_Panel);
  records.Is_Story = true;
}

// ---- play-field widgets ----

void LevelManager::Show_Message(int Index) {
  // Hidden before the index is checked, so a bad index leaves no message on the screen.
  DisableObject(Msgs);
  if (Index < 0 || static_cast<size_t>(Index) >= Msgs.size()) {
    engine::Log::warning("LevelManager: Msgs has no message " + std::to_string(Index));
    return;
  }
  EnableObject(Msgs[static_cast<size_t>(Index)]);
}

void LevelManager::SetFadeIn() { EnableObject(FadeIn); }

void LevelManager::SetFadeOut() { EnableObject(FadeOut); }

void LevelManager::TurnOn_MainCamera(engine::Camera* Cam) {
  if (Cam && !Cam->isActiveAndEnabled()) Cam->setEnabled(true);
}

void LevelManager::TurnOff_MainCamera(engine::Camera* Cam) {
  if (Cam && Cam->isActiveAndEnabled()) Cam->setEnabled(false);
}

void LevelManager::InteractableTrue() {
  if (Settings_Play) Settings_Play->interactable = true;
  if (Re_Play) Re_Play->interactable = true;
}

void LevelManager::InteractableFalse() {
  if (Settings_Play) Settings_Play->interactable = false;
  if (Re_Play) Re_Play->interactable = false;
}

void LevelManager::ToggleControls() {
  if (Control.empty()) {
    engine::Log::warning("LevelManager: ToggleControls with no control layouts");
    return;
  }
  const int last = static_cast<int>(Control.size()) - 1;
  // Steps through the layouts and wraps: with three of them 0, 1, 2 is followed by 0. An id
  // outside the list, such as a stale stored one, also restarts at 0.
  ControllerId = (ControllerId >= last || ControllerId < 0) ? 0 : ControllerId + 1;
  DisableObject(Control);
  EnableObject(Control[static_cast<size_t>(ControllerId)]);
  // Set_GamePlay reads this back, so the chosen layout survives a scene change.
  progress::ControllerId.set(engine().store(), ControllerId);
}
