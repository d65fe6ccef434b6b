#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

// A client configuration; the game builds it with no options.
struct GamesClientConfig {};

// The platform's games service as the game sees it: sign-in, score reports and the service's own
// leaderboard screen. Every result callback runs later, on the game thread, from update(); a
// callback never runs inside the call that asked for it. Game thread only.
class GamesService {
 public:
  virtual ~GamesService() = default;

  virtual void initialize(const GamesClientConfig& config) = 0;
  virtual void setDebugLogging(bool on) = 0;
  // Makes this client the platform's games service; needed before authenticate.
  virtual void activate() = 0;
  // Asks the player to sign in (never silently); `done` gets whether they are signed in.
  virtual void authenticate(std::function<void(bool success)> done) = 0;
  virtual bool authenticated() const = 0;
  // Reports a score to the leaderboard of that identifier; `done` gets whether it was accepted.
  virtual void reportScore(int64_t score, const std::string& leaderboardId,
                           std::function<void(bool success)> done) = 0;
  // Opens the service's screen of that leaderboard over the game.
  virtual void showLeaderboard(const std::string& leaderboardId) = 0;

  // Runs the results that are due; called once a frame by the engine.
  virtual void update(float realSeconds) = 0;
};

}  // namespace engine
