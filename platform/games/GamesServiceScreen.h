#pragma once

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class LocalGamesService;

// The games service's own screens over the game, built from interface objects on a canvas above
// every other: the sign-in question and the leaderboard. Their buttons call the operations below.
// Game thread only.
class GamesServiceScreen : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<GamesServiceScreen>& t);

  enum class Kind { SignIn, Leaderboard };

  // Root "GamesService_SignIn" with Body/Title, Body/Question, Body/SignIn and Body/NotNow.
  static GameObject& buildSignIn(Engine& engine, LocalGamesService& service);
  // Root "GamesService_Leaderboard" with Body/Title, Body/Row<k> (Rank, Name, Score) or Body/Empty,
  // and Body/Close.
  static GameObject& buildLeaderboard(Engine& engine, LocalGamesService& service,
                                      const std::string& playerName,
                                      const std::vector<int>& scores);

  void SignIn();
  void NotNow();
  void Close();

  // A question that goes unanswered (its scene unloaded) is a refusal.
  void onDestroy() override;

  // Cleared by the service when it goes first.
  LocalGamesService* service = nullptr;
  Kind kind = Kind::SignIn;

 private:
  void answer(bool accepted);
  bool m_answered = false;
};

}  // namespace engine
