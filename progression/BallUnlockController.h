#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/ui/Ui.h"

#include <vector>

class BallUnlockScript;

// The ball-skin screen: random or single mode, picking an owned skin, unlocking a locked one by a
// rewarded video, and handing the chosen materials to gameplay. Game thread only; the video's
// callbacks arrive there too.
class BallUnlockController : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BallUnlockController>& t);

  using ObjRef = engine::Ref<engine::GameObject>;
  using TileList = std::vector<engine::Ref<BallUnlockScript>>;

  TileList allBalls;
  // Filled 0.2 s after the screen starts, or at the first tap that needs them if that is sooner.
  TileList lockedBalls;
  TileList unLockedBalls;  // a skin unlocked here is appended at the end
  bool selectRandom = true;
  ObjRef selectRandomTick;
  ObjRef videoPopUpPanel;
  ObjRef NoInternetAvailable;
  // The line that says what a tap does; it follows the mode.
  engine::Ref<engine::Text> Hint;
  static constexpr const char* kRandomHint =
      "Random ball: each course picks one of yours. Untick it to choose.";
  static constexpr const char* kSingleHint =
      "Tap a ball to roll with it; watch a video to unlock a new one.";

  // Mode start-up; the tiles are sorted once every tile has started.
  void onStart() override;

  // Sorts the tiles into the two lists once; later calls leave them as they are.
  void UpdateBalls();
  void SelectAllRandom();
  void ClickedButton(engine::GameObject* button);
  void UnlockBall(engine::GameObject* button);
  void VideoAdPopUpShow();
  void VideoAdPopUpClose();
  void ShowVideoAdNow();
  void RewardNow();
  void VideoAdFailed();
  void CloseInternetMessage();
  void NextButtonClick();
  void BackButtonCalled();
  engine::Routine UnlockRandomMethod();

  int unlockBallNoForTests() const { return unlockBallNo; }

 private:
  void clickFeedback();
  // Rebuilds both lists from allBalls; `mark` is called on each owned tile with its order among
  // them.
  template <class Mark>
  void rebuild(Mark mark);
  void showHint();

  int unlockBallNo = 0;
  bool m_sorted = false;
};
