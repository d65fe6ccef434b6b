/*
 * Keeps one skin tile's stored owned and selected keys, its flags and its badges in step. onStart
 * creates missing keys from the scene's values and then lets the store decide. Later changes come
 * from BallUnlockController, which calls UnlockME before SelectedBall on a newly won tile.
 */
#include "progression/BallUnlockScript.h"

#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "progression/Visibility.h"

using progression::setShown;

void BallUnlockScript::onStart() {
  auto& store = engine().store();
  if (prefName.empty()) {
    engine::Log::warning("BallUnlockScript: tile " + gameObject().name + " has no prefName");
  }
  if (!tickBox || !tick) {
    engine::Log::warning("BallUnlockScript: tile " + gameObject().name +
                         " lacks its tickBox or tick");
  }
  if (!progress::SkinUnlocked.exists(store, prefName)) {
    // A skin owned from the start is also selected from the start.
    const int value = locked ? 0 : 1;
    progress::SkinUnlocked.set(store, prefName, value);
    progress::SkinSelected.set(store, prefName, value);
  }
  // From here the store outranks the scene: a tile placed as locked but stored as 1 becomes
  // unlocked. BallUnlockController sorts by this flag.
  if (progress::SkinUnlocked.get(store, prefName) != 0) {
    locked = false;
    setShown(videoAdsIcon, false);
    setShown(tickBox, true);
    if (progress::SkinSelected.get(store, prefName) == 1) {
      selected = true;
      setShown(tick, true);
    } else {
      setShown(tick, false);
    }
  } else {
    locked = true;
    setShown(videoAdsIcon, true);
    setShown(tickBox, false);
    setShown(tick, false);
  }
}

void BallUnlockScript::showOwned() {
  setShown(videoAdsIcon, false);
  setShown(tickBox, true);
}

void BallUnlockScript::markOwned(bool isSelected) {
  auto& store = engine().store();
  // Deselecting writes the owned key as well, so this must be called only on owned tiles; on a
  // locked one it would store ownership while leaving locked set.
  progress::SkinUnlocked.set(store, prefName, 1);
  progress::SkinSelected.set(store, prefName, isSelected ? 1 : 0);
  selected = isSelected;
  showOwned();
  setShown(tick, progress::SkinSelected.get(store, prefName) == 1);
}

void BallUnlockScript::SelectedBall() { markOwned(true); }

void BallUnlockScript::DeSelectedBall() { markOwned(false); }

void BallUnlockScript::UnlockME() {
  auto& store = engine().store();
  progress::SkinUnlocked.set(store, prefName, 1);
  progress::SkinSelected.set(store, prefName, 1);
  // The controller's rebuild sorts by this flag, so clearing it keeps the tile on the owned side.
  // The tick and selected wait for the SelectedBall call that follows.
  locked = false;
  showOwned();
}

void BallUnlockScript::bindType([[maybe_unused]] engine::TypeBuilder<BallUnlockScript>& t) {
  using B = BallUnlockScript;
  t.field("prefName", &B::prefName);
  t.field("locked", &B::locked);
  t.field("selected", &B::selected);
  t.field("videoAdsIcon", &B::videoAdsIcon);
  t.field("tickBox", &B::tickBox);
  t.field("tick", &B::tick);
  t.field("attachedMaterial", &B::attachedMaterial);
  t.op("SelectedBall", &B::SelectedBall);
  t.op("DeSelectedBall", &B::DeSelectedBall);
  t.op("UnlockME", &B::UnlockME);
}
