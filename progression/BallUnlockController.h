#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"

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
  TileList lockedBalls;    // filled 0.2 s after the screen starts
  TileList unLockedBalls;  // a skin unlocked here is appended at the end
  bool selectRandom = true;
  ObjRef selectRandomTick;
  ObjRef videoPopUpPanel;
  ObjRef NoInternetAvailable;

  // Mode start-up; the tiles are sorted once every tile has started.
  void onStart() override;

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

  int unlockBallNo = 0;
};
