#pragma once

#include <optional>
#include <string>

namespace engine {

class Engine;
class KeyValueStore;

// How often the simulated network lets an interstitial unit be shown: nothing in a new player's
// first minutes of play, then a least spacing between two shows of one unit. Like a real
// network it counts per player, not per session: the play clock and each unit's last show are
// kept in the engine's store, so neither a restart nor a replay starts them afresh. The clock is
// the engine's real time (fixed steps in tests and headless runs) added to what earlier runs
// played. Game thread only.
class AdFrequencyCap {
 public:
  struct Settings {
    float newPlayerSeconds = 180;  // no interstitial before this much play
    float spacingSeconds = 120;    // least play between two shows of one unit
  };

  static constexpr const char* kPlayKey = "adNetwork.playSeconds";
  static constexpr const char* kShownPrefix = "adNetwork.shown.";
  // The play clock is written at least this often while the network runs.
  static constexpr double kSaveEverySeconds = 10;

  // Reads what earlier runs played; this run's clock starts now.
  explicit AdFrequencyCap(Engine& engine);

  // Seconds of play over every run, this one included.
  double playSeconds() const;
  // Whether `unit` may be shown now; when not, `why` says so for the log.
  bool allows(const std::string& unit, const Settings& settings, std::string& why) const;
  // The player was shown `unit` now.
  void shown(const std::string& unit);
  // Writes the play clock when it was last written long enough ago, or at once with `now`.
  void save(bool now = false);

 private:
  KeyValueStore& store() const;
  // A stored time of play; nothing when it is missing, or damaged (with a log line).
  std::optional<double> storedSeconds(const std::string& key) const;

  Engine& m_engine;
  double m_earlier = 0;    // play of earlier runs
  double m_runStart = 0;   // the engine's real time when this run's clock started
  double m_lastSaved = 0;  // play seconds last written
};

}  // namespace engine
