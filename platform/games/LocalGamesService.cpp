/*
 * Plays the part of a games service on this machine: sign-in follows the settings, scores live in
 * the engine's key-value store, and the screens are the game's own objects. A call settles its
 * outcome at once, except a sign-in that asks the player, which waits in m_signInDone until the
 * screen calls answerSignIn. Callbacks go through later() into m_pending and run from update()
 * once their time has come. The client must be initialised, then activated, then signed in before
 * scores and leaderboards work.
 */
#include "platform/games/LocalGamesService.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/games/GamesServiceScreen.h"
#include "platform/store/KeyValueStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <utility>

namespace engine {
namespace {
// Rank 0 is the best score, so the top entry of a board "main" is under "GamesService_main_0".
// Changing this format would leave scores already stored out of reach.
std::string scoreKey(const std::string& leaderboardId, int rank) {
  return "GamesService_" + leaderboardId + "_" + std::to_string(rank);
}

// Null when the object is gone or carries no such component, so callers need one check.
GamesServiceScreen* screenOf(const Ref<GameObject>& object) {
  GameObject* g = object.get();
  return g ? g->getComponent<GamesServiceScreen>() : nullptr;
}
}  // namespace

// The match is exact, including case: "Ask" gives no value.
std::optional<LocalGamesSettings::SignIn> LocalGamesSettings::signInNamed(const std::string& name) {
  if (name == "ask") return SignIn::Ask;
  if (name == "accept") return SignIn::Accept;
  if (name == "refuse") return SignIn::Refuse;
  return std::nullopt;
}

// Each entry is checked by itself, so one bad value keeps its default while the others still load.
// A file that is absent, unreadable as JSON or without a gamesService entry gives the defaults
// silently.
LocalGamesSettings LocalGamesSettings::load(const std::filesystem::path& settingsFile) {
  LocalGamesSettings settings;
  std::ifstream in(settingsFile);
  if (!in) return settings;
  // The last argument turns off exceptions; a syntax error yields a discarded value, tested below.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("gamesService")) return settings;
  const std::string where = settingsFile.string() + ": gamesService";
  const nlohmann::json& games = doc["gamesService"];
  if (!games.is_object()) {
    Log::warning(where + ": expected an object; using the defaults");
    return settings;
  }
  if (auto it = games.find("signIn"); it != games.end()) {
    auto answer = it->is_string() ? signInNamed(it->get<std::string>()) : std::nullopt;
    if (answer) {
      settings.signIn = *answer;
    } else {
      Log::warning(where + ".signIn: expected \"ask\", \"accept\" or \"refuse\"; asking");
    }
  }
  if (auto it = games.find("latencySeconds"); it != games.end()) {
    // A value that is not a number becomes -1, which fails the same range check as one out of
    // range.
    const double v = it->is_number() ? it->get<double>() : -1;
    if (v >= 0 && v <= 10) {
      settings.latencySeconds = static_cast<float>(v);
    } else {
      Log::warning(where + ".latencySeconds: expected seconds from 0 to 10; using " +
                   std::to_string(settings.latencySeconds));
    }
  }
  if (auto it = games.find("playerName"); it != games.end()) {
    const std::string name = it->is_string() ? it->get<std::string>() : std::string();
    if (!name.empty() && name.size() <= 24) {
      settings.playerName = name;
    } else {
      Log::warning(where + ".playerName: expected a text of 1 to 24 characters; using " +
                   settings.playerName);
    }
  }
  return settings;
}

LocalGamesService::LocalGamesService(Engine& engine, Settings settings)
    : m_engine(engine), m_settings(std::move(settings)) {}

// Results still in m_pending are dropped without being called.
LocalGamesService::~LocalGamesService() {
  // Screens still on show must not call back into a service that is gone.
  for (const Ref<GameObject>* r : {&m_question, &m_board}) {
    if (GamesServiceScreen* s = screenOf(*r)) s->service = nullptr;
  }
}

void LocalGamesService::debug(const std::string& line) const {
  if (m_debugLogging) Log::write("GamesService: " + line);
}

void LocalGamesService::later(std::function<void()> run) {
  // The delay counts from the service's own clock, which moves only in update(): at 2.0 with a
  // latency of 0.5 the result is due at 2.5. Even with no latency it waits for the next update().
  m_pending.push_back({m_now + std::max(0.0f, m_settings.latencySeconds), std::move(run)});
}

void LocalGamesService::initialize(const GamesClientConfig&) {
  m_initialized = true;
  debug("initialised");
}

void LocalGamesService::setDebugLogging(bool on) { m_debugLogging = on; }

void LocalGamesService::activate() {
  m_activated = m_initialized;
  if (!m_activated) Log::warning("GamesService: activate before initialise; not activated");
  debug("activated");
}

void LocalGamesService::authenticate(std::function<void(bool success)> done) {
  if (!done) done = [](bool) {};
  // Queues the result and logs the reason; the queued call keeps its own copy of the callback and
  // the outcome.
  auto finish = [this, done](bool ok, const std::string& why) {
    later([done, ok] { done(ok); });
    debug(ok ? "signed in" : "sign-in failed: " + why);
  };
  if (!m_activated) return finish(false, "the client is not activated");
  if (!m_engine.device().isNetworkReachable()) return finish(false, "no network");
  // One question at a time: a second request fails, while the first caller goes on waiting for the
  // player.
  if (m_signInDone) return finish(false, "a sign-in is already waiting for the player");
  if (m_signedIn) {
    // Reads the state when the result is delivered, not now. The queue belongs to the service, so
    // the pointer lasts as long as the entry.
    later([this, done] { done(m_signedIn); });
    return;
  }
  switch (m_settings.signIn) {
    case SignIn::Accept:
      m_signedIn = true;
      return finish(true, "");
    case SignIn::Refuse:
      return finish(false, "the player declined");
    case SignIn::Ask:
      // A set m_signInDone is what marks a sign-in as waiting. Nothing is queued here; the caller
      // hears back only through answerSignIn.
      m_signInDone = std::move(done);
      m_question = &GamesServiceScreen::buildSignIn(m_engine, *this);
      debug("asking the player to sign in");
      return;
  }
}

void LocalGamesService::answerSignIn(bool accepted) {
  if (!m_signInDone) return;
  // Taken out before the screen is touched, so a second answer arriving during the clean-up finds
  // nothing waiting and returns.
  std::function<void(bool)> done = std::exchange(m_signInDone, nullptr);
  if (GameObject* q = m_question.get()) {
    // Unlinked first, so that destroying the screen does not send a refusal back here.
    if (auto* s = q->getComponent<GamesServiceScreen>()) s->service = nullptr;
    // The answer may come from the screen's own onDestroy, when the object is already on its way
    // out.
    if (!q->isDestroyPending()) m_engine.destroy(*q);
  }
  m_question.reset();
  // The answer travels to the service and back: it arrives later, like any other result.
  m_signedIn = accepted && m_engine.device().isNetworkReachable();
  // An acceptance counts only if the network is reachable at this moment, so losing it while the
  // question was open ends in a refusal. The copy fixes the result even if the state changes
  // before delivery.
  const bool ok = m_signedIn;
  later([done, ok] { done(ok); });
  debug(ok ? "signed in" : "sign-in refused");
}

void LocalGamesService::reportScore(int64_t score, const std::string& leaderboardId,
                                    std::function<void(bool success)> done) {
  if (!done) done = [](bool) {};
  bool ok = false;
  if (!m_signedIn) {
    debug("score report refused: not signed in");
  } else if (!m_engine.device().isNetworkReachable()) {
    debug("score report failed: no network");
  } else {
    const int64_t lo = std::numeric_limits<int32_t>::min();
    const int64_t hi = std::numeric_limits<int32_t>::max();
    // The store keeps int values, so larger scores are clamped, not wrapped: 3000000000 is kept as
    // 2147483647.
    keepScore(leaderboardId, static_cast<int>(std::clamp(score, lo, hi)));
    debug("score " + std::to_string(score) + " reported to " + leaderboardId);
    ok = true;
  }
  later([done, ok] { done(ok); });
}

std::vector<int> LocalGamesService::scores(const std::string& leaderboardId) const {
  std::vector<int> out;
  const KeyValueStore& store = m_engine.store();
  for (int rank = 0; rank < kKeptScores; ++rank) {
    const std::string key = scoreKey(leaderboardId, rank);
    // The first missing rank ends the list, so keepScore has to write the ranks without gaps.
    if (!store.hasKey(key)) break;
    out.push_back(store.getInt(key));
  }
  return out;
}

// Keeps distinct scores, best first: 80 added to 90 and 70 gives 90, 80, 70, and a second 90
// changes nothing. Once the list is full the lowest drops out, which may be the new score itself;
// the report is still accepted.
void LocalGamesService::keepScore(const std::string& leaderboardId, int score) {
  std::vector<int> kept = scores(leaderboardId);
  if (std::find(kept.begin(), kept.end(), score) == kept.end()) kept.push_back(score);
  std::sort(kept.begin(), kept.end(), std::greater<>());
  if (kept.size() > static_cast<size_t>(kKeptScores)) kept.resize(kKeptScores);
  KeyValueStore& store = m_engine.store();
  // Every rank is rewritten because an insertion shifts those below it. The list never gets
  // shorter, so no old keys need removing.
  for (size_t rank = 0; rank < kept.size(); ++rank) {
    store.setInt(scoreKey(leaderboardId, static_cast<int>(rank)), kept[rank]);
  }
}

void LocalGamesService::showLeaderboard(const std::string& leaderboardId) {
  if (!m_signedIn) {
    debug("leaderboard refused: not signed in");
    return;
  }
  // At most one board is open; the old one is unlinked and destroyed before the new one is built.
  if (GameObject* open = m_board.get()) {
    if (auto* s = open->getComponent<GamesServiceScreen>()) s->service = nullptr;
    m_engine.destroy(*open);
  }
  m_board = &GamesServiceScreen::buildLeaderboard(m_engine, *this, m_settings.playerName,
                                                  scores(leaderboardId));
  debug("showing leaderboard " + leaderboardId);
}

// Null once the screen has been destroyed, whether by a button or with its scene.
GameObject* LocalGamesService::leaderboardScreen() const { return m_board.get(); }
GameObject* LocalGamesService::signInQuestion() const { return m_question.get(); }

void LocalGamesService::update(float realSeconds) {
  if (realSeconds > 0) m_now += realSeconds;
  // Results asked for by a result wait for a later frame.
  std::vector<Pending> due, waiting;
  // The queue is split before anything runs, because a callback may call later() and so add to
  // m_pending; running from that vector directly could invalidate the loop.
  for (Pending& p : m_pending) (p.dueAt <= m_now ? due : waiting).push_back(std::move(p));
  m_pending = std::move(waiting);
  // Results run in order of due time, and those due at the same moment in the order they were
  // requested.
  std::stable_sort(due.begin(), due.end(),
                   [](const Pending& a, const Pending& b) { return a.dueAt < b.dueAt; });
  for (Pending& p : due) p.run();
}

}  // namespace engine
