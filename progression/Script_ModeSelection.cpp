/*
 * Paints the mode screen from the key-value store and writes the player's choice back to it.
 * Start-up may first rewrite the stored unlock flags, then ModeStatus and Selected_Status copy
 * flags and choice onto the buttons' child objects, so the store has to be written before either
 * of them runs. Choosing a mode stores it and repaints the marks. LoadScene turns the stored
 * choice, or a scene number given by the caller, into the Load routine, which feeds the loading
 * display frame by frame.
 */
#include "progression/Script_ModeSelection.h"

#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/store/KeyValueStore.h"
#include "progression/Visibility.h"

#include <cmath>
#include <string>

using progression::setShown;

namespace {
// Gives null when the button has no such child, which setShown ignores. Child 0 is shown while the
// mode is locked, child 1 while it is the chosen one.
engine::GameObject* child(engine::Button& button, size_t index) {
  engine::Transform* c = button.transform().child(index);
  return c ? &c->gameObject() : nullptr;
}
}  // namespace

void Script_ModeSelection::onStart() {
  engine().time().setTimeScale(1);
  engine().audio().setVolume(1.0f);
  // The flags add up as 0 or 1, so the sum is 1 when exactly one is set. With none or several set,
  // the stored unlock flags stay as they were.
  if (Lock_Modes + UnLock_Modes + Unlock_Limited == 1) {
    if (Lock_Modes) Lock_All_Modes();
    if (UnLock_Modes) Unlock_All_Modes();
    // A count above the number of buttons is refused, not cut down: with 3 buttons, 4 unlocks
    // nothing here.
    if (Unlock_Limited && No_Of_Modes <= static_cast<int>(Mode.size())) {
      UnLock_Limited_Modes(No_Of_Modes);
    }
  }
  // Comes after the switches because Lock_All_Modes has just written 0 for mode 0, and before
  // ModeStatus, which reads the flag.
  progress::Unlocked_Mode.set(engine().store(), 0, 1);
  ModeStatus();
  Selected_Status();
}

void Script_ModeSelection::Lock_All_Modes() {
  for (size_t i = 0; i < Mode.size(); ++i) progress::Unlocked_Mode.set(engine().store(), i, 0);
}

void Script_ModeSelection::Unlock_All_Modes() {
  for (size_t i = 0; i < Mode.size(); ++i) progress::Unlocked_Mode.set(engine().store(), i, 1);
}

// Writes only ones: modes from `count` on keep the flag they already had.
void Script_ModeSelection::UnLock_Limited_Modes(int count) {
  for (int i = 0; i < count; ++i) progress::Unlocked_Mode.set(engine().store(), i, 1);
}

void Script_ModeSelection::ModeStatus() {
  for (size_t i = 0; i < Mode.size(); ++i) {
    engine::Button* button = Mode[i].get();
    if (!button) {
      engine::Log::warning("Script_ModeSelection: mode button " + std::to_string(i) +
                           " is missing");
      continue;
    }
    const bool unlocked = progress::Unlocked_Mode.get(engine().store(), i) == 1;
    button->interactable = unlocked;
    setShown(child(*button, 0), !unlocked);
  }
}

void Script_ModeSelection::Selected_Status() {
  if (Mode.empty()) return;
  // Clears the mark on each button first, so at most one is marked afterwards, and none when the
  // stored number fits no button.
  for (const auto& button : Mode) {
    if (button) setShown(child(*button, 1), false);
  }
  const int selected = progress::MySelected_Mode.get(engine().store());
  if (selected < 0 || static_cast<size_t>(selected) >= Mode.size()) {
    engine::Log::warning("Script_ModeSelection: stored mode " + std::to_string(selected) +
                         " has no button");
    return;
  }
  if (engine::Button* button = Mode[static_cast<size_t>(selected)].get()) {
    setShown(child(*button, 1), true);
  }
}

void Script_ModeSelection::play_ClickSound() {
  if (engine::AudioSource* s = clickSound.get()) s->play();
}

void Script_ModeSelection::Set_Mode(int Mode_Id) {
  play_ClickSound();
  // Stored before the repaint, since Selected_Status reads the choice from the store.
  progress::MySelected_Mode.set(engine().store(), Mode_Id);
  Selected_Status();
}

void Script_ModeSelection::LoadScene(int SceneId) {
  play_ClickSound();
  setShown(Loading, true);
  startRoutine(Load(SceneId), "Load");
}

void Script_ModeSelection::LoadScene() {
  play_ClickSound();
  setShown(Loading, true);
  if (progress::MySelected_Mode.get(engine().store()) == 0) startRoutine(Load(3), "Load");
  if (progress::MySelected_Mode.get(engine().store()) == 1) startRoutine(Load(4), "Load");
}

engine::Routine Script_ModeSelection::Load(int SceneId) {
  co_await engine::waitSeconds(2);
  _async = engine().loadSceneAsync(SceneId);
  while (!_async->isDone()) {
    if (_async->failed()) co_return;  // the engine has logged why
    const float p = _async->progress();
    if (is_Load_Circle && loading_status) {
      // Scaled so that a progress of 0.9 reads as full: 0.9 * 111.111 is 99.9999, rounded to 100.
      // The bar gets there by adding 0.1.
      loading_status->text = std::to_string(std::lrint(p * 111.111)) + "%";
    }
    if (Is_Load_Bar && Loading_Bar) Loading_Bar->fillAmount = p + 0.1f;
    co_await engine::nextFrame();
  }
}

void Script_ModeSelection::bindType([[maybe_unused]] engine::TypeBuilder<Script_ModeSelection>& t) {
  using S = Script_ModeSelection;
  t.field("clickSound", &S::clickSound);
  t.field("Mode", &S::Mode);
  t.field("loading_status", &S::loading_status);
  t.field("Loading_Bar", &S::Loading_Bar);
  t.field("Is_Load_Bar", &S::Is_Load_Bar);
  t.field("is_Load_Circle", &S::is_Load_Circle);
  t.field("Loading", &S::Loading);
  t.field("UnLock_Modes", &S::UnLock_Modes);
  t.field("Lock_Modes", &S::Lock_Modes);
  t.field("Unlock_Limited", &S::Unlock_Limited);
  t.field("No_Of_Modes", &S::No_Of_Modes);
  t.op("play_ClickSound", &S::play_ClickSound);
  t.op<int>("Set_Mode", &S::Set_Mode);
  t.op("Selected_Status", &S::Selected_Status);
  // The cast picks the overload without an argument; the int one is registered under the same name
  // below.
  t.op("LoadScene", static_cast<void (S::*)()>(&S::LoadScene));
  t.op<int>("LoadScene", &S::LoadScene);
}
