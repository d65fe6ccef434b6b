/*
 * Answers sign-ins and score reports with a refusal, but not inside the call: the callback is
 * stored and the next update passes it false. Null callbacks are left out here, so update can call
 * each entry unchecked.
 */
#include "platform/games/NoGamesService.h"

#include "platform/core/Log.h"

#include <utility>

namespace engine {

void NoGamesService::authenticate(std::function<void(bool success)> done) {
  Log::write("Games service: none installed; sign-in fails");
  if (done) m_refusals.push_back(std::move(done));
}

void NoGamesService::reportScore(int64_t, const std::string& leaderboardId,
                                 std::function<void(bool success)> done) {
  Log::write("Games service: none installed; score for " + leaderboardId + " not reported");
  if (done) m_refusals.push_back(std::move(done));
}

void NoGamesService::showLeaderboard(const std::string& leaderboardId) {
  Log::write("Games service: none installed; leaderboard " + leaderboardId + " not shown");
}

void NoGamesService::update(float) {
  // A refusal's callback may ask again; that one waits for the next frame.
  std::vector<std::function<void(bool)>> due;
  // The callbacks run from a local list, so one that adds to m_refusals cannot disturb the loop.
  due.swap(m_refusals);
  for (auto& done : due) done(false);
}

}  // namespace engine
