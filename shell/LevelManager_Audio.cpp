/*
 * Plays and silences sounds under three stored switches, where 0 means on and any other value
 * means off. The handlers flip a switch in the store, then SettingsStatus reads the store back to
 * choose the pictures, so the buttons show what is really saved. Opening the settings stops all
 * sound and raises the popup flag; closing them clears the flag and hands over to playBGMusic.
 */
#include "gameplay/Game_Manager.h"
#include "gameplay/ProgressKeys.h"
#include "platform/store/KeyValueStore.h"
#include "progression/Vibration.h"
#include "shell/LevelManager.h"

void LevelManager::playBGMusic() {
  // With music switched off this stops every source that StopAllAudio finds, not just the music.
  if (progress::Music.get(engine().store()) != 0) {
    StopAllAudio();
    return;
  }
  if (BG_Music) BG_Music->play();
}

void LevelManager::StopAllAudio() {
  // Rebuilt on each call, so sources created since the last call are stopped too.
  allAudioSources.clear();
  for (engine::AudioSource* source : engine().findObjectsOfType<engine::AudioSource>()) {
    allAudioSources.emplace_back(source);
  }
  for (auto& source : allAudioSources) {
    if (source) source->stop();
  }
}

void LevelManager::Stop_Audio(engine::AudioSource* Clip) {
  if (Clip) Clip->stop();
}

void LevelManager::Play_Audio(engine::AudioSource* Clip) {
  if (progress::Sound.get(engine().store()) == 0 && Clip) Clip->play();
}

void LevelManager::play_ClickSound() {
  auto& store = engine().store();
  if (progress::Sound.get(store) == 0 && Click_Sfx) Click_Sfx->play();
  if (progress::Vibration.get(store) == 0) Vibration::Vibrate(30);
}

namespace {
void toggle(engine::KeyValueStore& store, const progress::IntKey& key) {
  // Any nonzero value goes back to 0, so a stored 2 becomes 0, not 1.
  key.set(store, key.get(store) == 0 ? 1 : 0);
}
void showPicture(const engine::Ref<engine::Button>& button, bool off,
                 const std::shared_ptr<engine::Sprite>& offPicture,
                 const std::shared_ptr<engine::Sprite>& onPicture) {
  if (!button) return;
  if (auto* image = button->gameObject().getComponent<engine::Image>()) {
    image->sprite = off ? offPicture : onPicture;
  }
}
}  // namespace

void LevelManager::MusicHandler() {
  play_ClickSound();
  toggle(engine().store(), progress::Music);
  SettingsStatus();
}

void LevelManager::SoundHandler() {
  // The click obeys the old setting: switching the sound off still clicks, switching it on is
  // silent.
  play_ClickSound();
  toggle(engine().store(), progress::Sound);
  SettingsStatus();
}

void LevelManager::VibrationHandler() {
  play_ClickSound();
  toggle(engine().store(), progress::Vibration);
  SettingsStatus();
}

void LevelManager::SettingsStatus() {
  auto& store = engine().store();
  showPicture(Music_Menu, progress::Music.get(store) != 0, M_OFF, M_ON);
  showPicture(Sound_Menu, progress::Sound.get(store) != 0, S_OFF, S_ON);
  showPicture(Vibtate_Menu, progress::Vibration.get(store) != 0, V_OFF, V_ON);
}

void LevelManager::Setting() {
  isExit = true;
  // Must come before the click, which would otherwise be stopped with the rest.
  StopAllAudio();
  play_ClickSound();
  SettingsStatus();
  EnableObject(Panel_Settings);
  if (engine().activeSceneIndex() != 0) EnableObject(BlockControls);
  Game_Manager::Instance().IsPopup = true;
  Ad_Handler("HideBanner");
}

void LevelManager::SettingClose() {
  isExit = false;
  play_ClickSound();
  DisableObject(Panel_Settings);
  // Scene 0 gets its banner back; elsewhere the banner stays hidden and the controls are released.
  if (engine().activeSceneIndex() != 0) {
    Ad_Handler("HideBanner");
    DisableObject(BlockControls);
  } else {
    Ad_Handler("ShowBanner");
  }
  Game_Manager::Instance().IsPopup = false;
  playBGMusic();
}
