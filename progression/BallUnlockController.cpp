/*
 * Runs the ball-skin screen from tap handlers and timed calls. Start-up reads the mode from the
 * store, then a delayed pass sorts the tiles into the locked and owned lists that the tap handlers
 * work on. An unlock goes through UnlockBall, ShowVideoAdNow, RewardNow and UnlockRandomMethod,
 * with unlockBallNo carrying the tile's position in lockedBalls from the first step to the last.
 * NextButtonClick ends the screen by filling GameManager's materialsToApply from the owned list.
 */
#include "progression/BallUnlockController.h"

#include "gameplay/GameManager.h"
#include "gameplay/LevelPlay.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "progression/BallUnlockScript.h"
#include "progression/Visibility.h"
#include "services/AdCommands.h"
#include "services/AnalyticsReporter.h"

#include <string>

using progression::setShown;

void BallUnlockController::clickFeedback() {
  if (LevelPlay* lm = LevelPlay::current()) lm->play_ClickSound();
}

void BallUnlockController::onStart() {
  auto& store = engine().store();
  unlockBallNo = 0;
  // The first run has no stored mode, so random mode is written as the default before the read
  // below.
  if (!progress::selectRandom.exists(store)) {
    selectRandom = true;
    progress::selectRandom.set(store, 1);
  }
  selectRandom = progress::selectRandom.get(store) != 0;
  setShown(selectRandomTick, selectRandom);
  // Each tile's own onStart settles its locked flag from the store, and the sort reads that flag,
  // so it has to run after them.
  invoke("UpdateBalls", 0.2f);
}

void BallUnlockController::UpdateBalls() {
  for (const auto& tile : allBalls) {
    BallUnlockScript* b = tile.get();
    if (!b) continue;
    (b->locked ? lockedBalls : unLockedBalls).push_back(tile);
  }
}

template <class Mark>
void BallUnlockController::rebuild(Mark mark) {
  // Both lists start empty, so repeated mode switches add no duplicates. For tiles that are owned,
  // locked, owned, the marks get orders 0 and 1; the locked one uses up no number.
  lockedBalls.clear();
  unLockedBalls.clear();
  int owned = 0;
  for (const auto& tile : allBalls) {
    BallUnlockScript* b = tile.get();
    if (!b) continue;
    if (b->locked) {
      lockedBalls.push_back(tile);
    } else {
      unLockedBalls.push_back(tile);
      mark(*b, owned++);
    }
  }
}

void BallUnlockController::SelectAllRandom() {
  auto& store = engine().store();
  // The stored value decides which way the tap flips the mode. Store, field and tick change
  // together, because ClickedButton and NextButtonClick read the store while UnlockRandomMethod
  // reads the field.
  if (progress::selectRandom.get(store) == 1) {
    engine::Log::write("Executing in Single");
    setShown(selectRandomTick, false);
    progress::selectRandom.set(store, 0);
    selectRandom = false;
    // Single mode keeps the first owned skin.
    rebuild([](BallUnlockScript& b, int order) {
      if (order == 0) {
        b.SelectedBall();
      } else {
        b.DeSelectedBall();
      }
    });
  } else {
    setShown(selectRandomTick, true);
    progress::selectRandom.set(store, 1);
    selectRandom = true;
    rebuild([](BallUnlockScript& b, int) { b.SelectedBall(); });
  }
  clickFeedback();
}

void BallUnlockController::ClickedButton(engine::GameObject* button) {
  BallUnlockScript* picked = button ? button->getComponent<BallUnlockScript>() : nullptr;
  // In random mode, or on a locked or missing tile, the tap only clicks. Otherwise the whole owned
  // list is rewritten, which leaves the picked tile selected and the others not.
  if (progress::selectRandom.get(engine().store()) == 0 && picked && !picked->locked) {
    for (const auto& tile : unLockedBalls) {
      BallUnlockScript* b = tile.get();
      if (!b) continue;
      if (b == picked) {
        b->SelectedBall();
      } else {
        b->DeSelectedBall();
      }
    }
  }
  clickFeedback();
}

void BallUnlockController::UnlockBall(engine::GameObject* button) {
  setShown(videoPopUpPanel, true);
  BallUnlockScript* tile = button ? button->getComponentInParent<BallUnlockScript>() : nullptr;
  if (!tile) return;
  for (size_t i = 0; i < lockedBalls.size(); ++i) {
    BallUnlockScript* b = lockedBalls[i].get();
    // The stored key identifies the tile. A match at the second place in lockedBalls sets
    // unlockBallNo to 1; since this is a position, the list must keep its order until
    // UnlockRandomMethod uses it.
    if (b && b->prefName == tile->prefName) {
      unlockBallNo = static_cast<int>(i);
      return;
    }
  }
}

void BallUnlockController::VideoAdPopUpShow() {
  clickFeedback();
  setShown(videoPopUpPanel, true);
}

void BallUnlockController::VideoAdPopUpClose() {
  clickFeedback();
  setShown(videoPopUpPanel, false);
}

void BallUnlockController::ShowVideoAdNow() {
  clickFeedback();
  RewardedVideoProvider* provider = AdCommands::rewardedVideoProvider();
  if (!provider) {
    // No ad manager in this build: no video can be shown, which the player must be told.
    engine::Log::warning("BallUnlockController: no rewarded video provider; no video to show");
    VideoAdFailed();
    return;
  }
  // The screen may be gone by the time the video ends.
  engine::Ref<BallUnlockController> self(this);
  provider->ShowRewardedAd(
      [self] {
        if (BallUnlockController* c = self.get()) c->RewardNow();
      },
      [self] {
        if (BallUnlockController* c = self.get()) c->VideoAdFailed();
      });
}

void BallUnlockController::RewardNow() {
  AnalyticsReporter::EventReportAds(analyticsScenes::BallSelection,
                                    analyticsAdsEvents::RewardedAdShown);
  setShown(videoPopUpPanel, false);
  startRoutine(UnlockRandomMethod(), "UnlockRandomMethod");
}

engine::Routine BallUnlockController::UnlockRandomMethod() {
  co_await engine::endOfFrame();
  // An empty list fails this check even at the initial 0, since 0 >= 0, so the erase below gets no
  // position past the end.
  if (unlockBallNo < 0 || static_cast<size_t>(unlockBallNo) >= lockedBalls.size()) {
    engine::Log::warning("BallUnlockController: no locked skin " + std::to_string(unlockBallNo) +
                         " to unlock");
    co_return;
  }
  // The reference is copied out first because the erase destroys the list's own entry.
  engine::Ref<BallUnlockScript> tile = lockedBalls[static_cast<size_t>(unlockBallNo)];
  lockedBalls.erase(lockedBalls.begin() + unlockBallNo);
  BallUnlockScript* unlocked = tile.get();
  if (!unlocked) co_return;
  unlocked->UnlockME();
  unLockedBalls.push_back(tile);
  // With A and B owned and C just unlocked, single mode leaves only C selected, while random mode
  // selects all three. UnlockME leaves the tick alone; SelectedBall shows it.
  for (const auto& owned : unLockedBalls) {
    BallUnlockScript* b = owned.get();
    if (!b) continue;
    if (selectRandom || b == unlocked) {
      b->SelectedBall();
    } else {
      b->DeSelectedBall();
    }
  }
}

void BallUnlockController::VideoAdFailed() {
  setShown(NoInternetAvailable, true);
  // The message closes itself after 2 seconds through an operation named as text, so a rename of
  // CloseInternetMessage must reach this string too.
  invoke("CloseInternetMessage", 2);
}

void BallUnlockController::CloseInternetMessage() {
  clickFeedback();
  setShown(NoInternetAvailable, false);
}

void BallUnlockController::NextButtonClick() {
  auto& store = engine().store();
  auto& materials = GameManager::Instance().materialsToApply;
  materials.clear();
  const int random = progress::selectRandom.get(store);
  engine::Log::write(std::string(progress::selectRandom.name) + " " + std::to_string(random));
  if (random == 1) {
    AnalyticsReporter::EventReport(analyticsScenes::BallSelection,
                                   analyticsGameEvents::RandomBallSelected);
    for (const auto& tile : unLockedBalls) {
      if (BallUnlockScript* b = tile.get()) materials.push_back(b->attachedMaterial);
    }
  } else {
    for (const auto& tile : unLockedBalls) {
      BallUnlockScript* b = tile.get();
      if (!b || !b->selected) continue;
      engine::Log::write("Material Name " +
                         (b->attachedMaterial ? b->attachedMaterial->name : std::string()));
      // Clearing before each push keeps a single material: if two tiles were marked selected, the
      // later one in the list would win. With none selected the list stays empty.
      materials.clear();
      materials.push_back(b->attachedMaterial);
    }
    AnalyticsReporter::EventReport(analyticsScenes::BallSelection,
                                   analyticsGameEvents::BallSelected, std::to_string(unlockBallNo));
  }
  clickFeedback();
  engine().loadScene(1);
}

void BallUnlockController::BackButtonCalled() {
  engine().loadScene(0);
  clickFeedback();
}

// The two sorted lists and unlockBallNo are left out, since they are worked out at run time from
// allBalls and the taps.
void BallUnlockController::bindType([[maybe_unused]] engine::TypeBuilder<BallUnlockController>& t) {
  using C = BallUnlockController;
  t.field("allBalls", &C::allBalls);
  t.field("selectRandom", &C::selectRandom);
  t.field("selectRandomTick", &C::selectRandomTick);
  t.field("videoPopUpPanel", &C::videoPopUpPanel);
  t.field("NoInternetAvailable", &C::NoInternetAvailable);
  t.op("UpdateBalls", &C::UpdateBalls);
  t.op("SelectAllRandom", &C::SelectAllRandom);
  t.op<engine::GameObject*>("ClickedButton", &C::ClickedButton);
  t.op<engine::GameObject*>("UnlockBall", &C::UnlockBall);
  t.op("VideoAdPopUpShow", &C::VideoAdPopUpShow);
  t.op("VideoAdPopUpClose", &C::VideoAdPopUpClose);
  t.op("ShowVideoAdNow", &C::ShowVideoAdNow);
  t.op("RewardNow", &C::RewardNow);
  t.op("VideoAdFailed", &C::VideoAdFailed);
  t.op("CloseInternetMessage", &C::CloseInternetMessage);
  t.op("NextButtonClick", &C::NextButtonClick);
  t.op("BackButtonCalled", &C::BackButtonCalled);
}
