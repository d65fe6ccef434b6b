/*
 * Switches objects on and off, singly or by list, at once or after a wait. Null entries are
 * skipped, which lets callers pass unassigned references without a check. The delayed forms hand a
 * reference or a copy of the list to a routine, which looks the objects up only after the wait.
 */
#include "shell/LevelManager.h"

#include <utility>

void LevelManager::EnableObject(engine::GameObject* Obj) {
  if (Obj) Obj->setActive(true);
}

void LevelManager::DisableObject(engine::GameObject* Obj) {
  if (Obj) Obj->setActive(false);
}

void LevelManager::EnableObject(const std::vector<ObjRef>& list) {
  for (const ObjRef& o : list) EnableObject(o.get());
}

void LevelManager::DisableObject(const std::vector<ObjRef>& list) {
  for (const ObjRef& o : list) DisableObject(o.get());
}

void LevelManager::EnableObject_Delay(engine::GameObject* Obj) {
  startRoutine(E_Delay(ObjRef(Obj)), "E_Delay");
}

// The list is copied here, so later changes to the caller's list do not affect what is enabled.
void LevelManager::EnableObject_Delay(const std::vector<ObjRef>& Array) {
  startRoutine(E_Delay(Array), "E_Delay");
}

void LevelManager::DisableObject_Delay(engine::GameObject* Obj) {
  startRoutine(D_Delay(ObjRef(Obj)), "D_Delay");
}

void LevelManager::DisableObject_Delay(const std::vector<ObjRef>& Array) {
  startRoutine(D_Delay(Array), "D_Delay");
}

// The routines take their arguments by value: they outlive the caller's frame.
engine::Routine LevelManager::E_Delay(ObjRef Obj) {
  co_await engine::waitSeconds(2);
  EnableObject(Obj.get());
}

engine::Routine LevelManager::E_Delay(std::vector<ObjRef> Array) {
  // Shorter than the 2 seconds of the three other delayed forms.
  co_await engine::waitSeconds(0.5f);
  EnableObject(Array);
}

engine::Routine LevelManager::D_Delay(ObjRef Obj) {
  co_await engine::waitSeconds(2);
  DisableObject(Obj.get());
}

engine::Routine LevelManager::D_Delay(std::vector<ObjRef> Array) {
  co_await engine::waitSeconds(2);
  DisableObject(Array);
}
