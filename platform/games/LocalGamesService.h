#pragma once

#include "platform/core/Object.h"
#include "platform/games/GamesService.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;

// How the local games service answers.
struct LocalGamesSettings {
  enum class SignIn { Ask, Accept, Refuse };
  SignIn signIn = SignIn::Ask;  // Ask: the player answers a question on screen
  float latencySeconds = 0.4f;  // real time before the service answers
  std::string playerName = "You";

  // The "gamesService" object of a settings file: {"signIn": "ask" | "accept" | "refuse",
  // "latencySeconds": 0..10, "playerName": text of 1..24 characters}. A missing file or object
  // keeps the defaults; a bad entry is logged as `file: gamesService.key: problem` and keeps its
  // default.
  static LocalGamesSettings load(const std::filesystem::path& settingsFile);
  // "ask", "accept" or "refuse"; nothing for any other text.
  static std::optional<SignIn> signInNamed(const std::string& name);
};

// The games service of this machine: sign-in asks the player on screen (or answers as set), scores
// are kept in the key-value store under "GamesService_<leaderboard>_<rank>" (the best ten, highest
// first), and the leaderboard screen lists them. Without a network, sign-in and score reports fail.
// Results arrive after a short real-time latency. Game thread only.
class LocalGamesService : public GamesService {
 public:
  using Settings = LocalGamesSettings;
  using SignIn = LocalGamesSettings::SignIn;
  static constexpr int kKeptScores = 10;

  explicit LocalGamesService(Engine& engine, Settings settings = {});
  ~LocalGamesService() override;
  LocalGamesService(const LocalGamesService&) = delete;
  LocalGamesService& operator=(const LocalGamesService&) = delete;

  void setSettings(Settings settings) { m_settings = std::move(settings); }
  const Settings& settings() const { return m_settings; }

  void initialize(const GamesClientConfig& config) override;
  void setDebugLogging(bool on) override;
  void activate() override;
  void authenticate(std::function<void(bool success)> done) override;
  bool authenticated() const override { return m_signedIn; }
  void reportScore(int64_t score, const std::string& leaderboardId,
                   std::function<void(bool success)> done) override;
  void showLeaderboard(const std::string& leaderboardId) override;
  void update(float realSeconds) override;

  // The scores kept for that leaderboard, highest first.
  std::vector<int> scores(const std::string& leaderboardId) const;
  // The sign-in question's answer; a question that goes away unanswered counts as refused.
  void answerSignIn(bool accepted);
  // The open leaderboard screen, or nullptr.
  GameObject* leaderboardScreen() const;
  GameObject* signInQuestion() const;

 private:
  struct Pending {
    double dueAt;
    std::function<void()> run;
  };
  void later(std::function<void()> run);
  void debug(const std::string& line) const;
  void keepScore(const std::string& leaderboardId, int score);

  Engine& m_engine;
  Settings m_settings;
  bool m_initialized = false;
  bool m_activated = false;
  bool m_debugLogging = false;
  bool m_signedIn = false;
  std::function<void(bool)> m_signInDone;  // while a sign-in waits for its answer
  Ref<GameObject> m_question;
  Ref<GameObject> m_board;
  std::vector<Pending> m_pending;
  double m_now = 0;
};

}  // namespace engine
