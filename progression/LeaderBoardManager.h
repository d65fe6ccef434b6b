#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

#include <functional>
#include <string>

// The leaderboard button: signs the player in to the games service, reports the coin balance to
// the game's one leaderboard and opens the service's leaderboard screen. Shows a message for 1.5 s
// when there is no network or the sign-in fails. Game thread only; the service answers there.
class LeaderBoardManager : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<LeaderBoardManager>& t);

  using Callback = std::function<void()>;

  // Signed in during this run of the app; never stored, shared by every instance.
  static bool IsLoginSucccessful;

  engine::Ref<engine::GameObject> Panel_loginFailed;  // optional
  engine::Ref<engine::GameObject> Panel_AskLogin;     // optional

  void LoginGameServices();
  void Login();
  void LoginGamesService(Callback successEvent, Callback failEvent, Callback noInternetEvent);
  void LoginSuccessfull();
  void LoginFailed();
  void ShowPanel_loginFailed();
  void ShowPanel_AskForLogin();
  void ClosePanel_loginFailed();
  void ClosePanel_AskForLogin();
  void ShowLeaderBoard_ButtonCall();
  void SubmitScoreToGamesService();
  void ScoreAdded();

  static void ShowLeaderBoard(const std::string& lbId);
  static void SubmitScore(float score, const std::string& lbId, Callback EventCalled);

 private:
  // An operation of this component as a callback that does nothing once the component is gone.
  Callback guarded(void (LeaderBoardManager::*op)());
};
