/*
 * Takes a button press through sign-in, score report and leaderboard display. A press without a
 * sign-in goes through LoginGamesService, whose success path reports the coin balance; once
 * IsLoginSucccessful is set, a press reports the balance and opens the board. That shared flag
 * gates both static service calls, which do nothing before it is set. The component's own
 * callbacks are guarded, so an answer may arrive after it has gone.
 */
#include "progression/LeaderBoardManager.h"

#include "gameplay/GameSettings.h"
#include "gameplay/ProgressKeys.h"
#include "gameplay/Wallet.h"
#include "platform/core/Log.h"
#include "platform/core/Numbers.h"
#include "platform/core/ProcessRecords.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/games/GamesService.h"
#include "platform/store/KeyValueStore.h"
#include "progression/Visibility.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

using progression::setShown;

bool LeaderBoardManager::IsLoginSucccessful = false;

namespace {
// The constant exists for the side effect of its initialiser, which registers a function that puts
// the shared flag back to false.
const bool kLeaderBoardManagerRecord = engine::ProcessRecords::add(
    "LeaderBoardManager", [] { LeaderBoardManager::IsLoginSucccessful = false; });

// The shortest text that reads back as the same float: 1234 reads "1234".
std::string floatText(float value) { return engine::shortestText(value); }

// Toward zero, within the 64-bit range; NaN reports 0.
int64_t truncated(float score) {
  // NaN fails both range tests below and would reach the cast, so it is caught here.
  if (std::isnan(score)) return 0;
  const double v = std::trunc(static_cast<double>(score));
  // Casting a double outside the 64-bit range is undefined, so the limits sit just inside 2^63,
  // about 9.223e18. 1e19 gives the maximum, 1234.9 gives 1234 and -2.7 gives -2.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}
}  // namespace

LeaderBoardManager::Callback LeaderBoardManager::guarded(void (LeaderBoardManager::*op)()) {
  engine::Ref<LeaderBoardManager> self(this);
  // The callback holds a Ref rather than this and looks the component up when it runs, since the
  // answer can come later.
  return [self, op] {
    if (LeaderBoardManager* m = self.get()) (m->*op)();
  };
}

void LeaderBoardManager::LoginGameServices() {
  if (IsLoginSucccessful) {
    ShowLeaderBoard_ButtonCall();
  } else {
    // Success here reports the score without opening the board; a later press does that.
    LoginGamesService(guarded(&LeaderBoardManager::LoginSuccessfull),
                      guarded(&LeaderBoardManager::LoginFailed),
                      guarded(&LeaderBoardManager::LoginFailed));
  }
}

void LeaderBoardManager::Login() {
  if (IsLoginSucccessful) return;
  LoginGamesService(guarded(&LeaderBoardManager::LoginSuccessfull),
                    guarded(&LeaderBoardManager::LoginFailed),
                    guarded(&LeaderBoardManager::LoginFailed));
}

void LeaderBoardManager::LoginGamesService(Callback successEvent, Callback failEvent,
                                           Callback noInternetEvent) {
  if (!engine().device().isNetworkReachable()) {
    if (noInternetEvent) noInternetEvent();
    return;
  }
  engine::Log::write("Login Called");
  engine::GamesService& games = engine().games();
  games.initialize(engine::GamesClientConfig{});
  games.setDebugLogging(true);
  games.activate();
  // The engine pointer is captured instead of this, so a sign-in is recorded even when the
  // component is gone by then.
  engine::Engine* eng = &engine();
  games.authenticate([eng, successEvent = std::move(successEvent),
                      failEvent = std::move(failEvent)](bool success) {
    if (success) {
      // Set before successEvent, because LoginSuccessfull leads to SubmitScore, which returns at
      // once while the flag is false.
      IsLoginSucccessful = true;
      progress::LoggedInToLeaderBoard.set(eng->store(), 1);
      if (successEvent) successEvent();
    } else if (failEvent) {
      failEvent();
    }
  });
}

void LeaderBoardManager::LoginSuccessfull() { SubmitScoreToGamesService(); }

void LeaderBoardManager::LoginFailed() { ShowPanel_loginFailed(); }

void LeaderBoardManager::ShowPanel_loginFailed() {
  engine::GameObject* panel = Panel_loginFailed.get();
  // A call while the message is up changes nothing, so it schedules no second close: shown at 0 s
  // and called again at 1 s, it still closes at 1.5 s.
  if (!panel || panel->activeSelf()) return;
  setShown(panel, true);
  invoke("ClosePanel_loginFailed", 1.5f);
}

void LeaderBoardManager::ShowPanel_AskForLogin() {
  engine::GameObject* panel = Panel_AskLogin.get();
  if (!panel || panel->activeSelf()) return;
  setShown(panel, true);
  invoke("ClosePanel_AskForLogin", 1.5f);
}

void LeaderBoardManager::ClosePanel_loginFailed() { setShown(Panel_loginFailed, false); }

void LeaderBoardManager::ClosePanel_AskForLogin() { setShown(Panel_AskLogin, false); }

void LeaderBoardManager::ShowLeaderBoard_ButtonCall() {
  SubmitScoreToGamesService();
  ShowLeaderBoard(GameSettings::current().leaderboardId);
}

void LeaderBoardManager::SubmitScoreToGamesService() {
  SubmitScore(static_cast<float>(Wallet(engine().store()).balance()),
              GameSettings::current().leaderboardId, guarded(&LeaderBoardManager::ScoreAdded));
}

void LeaderBoardManager::ScoreAdded() {
  engine::Log::write(std::string(progress::MyBalance.name) + " = " +
                     std::to_string(Wallet(engine().store()).balance()));
}

void LeaderBoardManager::ShowLeaderBoard(const std::string& lbId) {
  if (!IsLoginSucccessful || !engine::Engine::hasCurrent()) return;
  engine::Engine::current().games().showLeaderboard(lbId);
}

void LeaderBoardManager::SubmitScore(float score, const std::string& lbId, Callback EventCalled) {
  if (!IsLoginSucccessful || !engine::Engine::hasCurrent()) return;
  const std::string text = floatText(score);
  engine::Log::write("Calling " + lbId + " : " + text);
  // The service takes a whole number while the log keeps the fraction: 1234.5 is sent as 1234 and
  // logged as 1234.5. The id is copied into the callback because the lbId reference may not
  // outlive this call.
  engine::Engine::current().games().reportScore(
      truncated(score), lbId, [lbId, text, EventCalled = std::move(EventCalled)](bool success) {
        // A failed report is dropped; the next press reports again.
        if (!success) return;
        engine::Log::write(lbId + " : " + text);
        if (EventCalled) EventCalled();
      });
}

// LoginGamesService, ShowLeaderBoard and SubmitScore take arguments and stay unbound.
void LeaderBoardManager::bindType([[maybe_unused]] engine::TypeBuilder<LeaderBoardManager>& t) {
  using L = LeaderBoardManager;
  t.field("Panel_loginFailed", &L::Panel_loginFailed);
  t.field("Panel_AskLogin", &L::Panel_AskLogin);
  t.op("LoginGameServices", &L::LoginGameServices);
  t.op("Login", &L::Login);
  t.op("LoginSuccessfull", &L::LoginSuccessfull);
  t.op("LoginFailed", &L::LoginFailed);
  t.op("ShowPanel_loginFailed", &L::ShowPanel_loginFailed);
  t.op("ShowPanel_AskForLogin", &L::ShowPanel_AskForLogin);
  t.op("ClosePanel_loginFailed", &L::ClosePanel_loginFailed);
  t.op("ClosePanel_AskForLogin", &L::ClosePanel_AskForLogin);
  t.op("ShowLeaderBoard_ButtonCall", &L::ShowLeaderBoard_ButtonCall);
  t.op("SubmitScoreToGamesService", &L::SubmitScoreToGamesService);
  t.op("ScoreAdded", &L::ScoreAdded);
}
