#pragma once

#include "platform/games/GamesService.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

// The games service of an engine that has none installed: sign-in and score reports fail (on the
// next frame, as a real answer would come) and no leaderboard opens. Each refusal is logged.
class NoGamesService : public GamesService {
 public:
  void initialize(const GamesClientConfig&) override {}
  void setDebugLogging(bool) override {}
  void activate() override {}
  void authenticate(std::function<void(bool success)> done) override;
  bool authenticated() const override { return false; }
  void reportScore(int64_t score, const std::string& leaderboardId,
                   std::function<void(bool success)> done) override;
  void showLeaderboard(const std::string& leaderboardId) override;
  void update(float realSeconds) override;

 private:
  std::vector<std::function<void(bool)>> m_refusals;
};

}  // namespace engine
