/*
 * Decides whether an ad unit may show, measuring in seconds of play added up over runs instead of
 * calendar time. The constructor loads the total of earlier runs, playSeconds adds the current
 * run, and allows compares the result with the new-player limit and the unit's last show. Call
 * shown after each show, or the next check has no fresh time to measure from.
 */
#include "platform/ads/AdFrequencyCap.h"

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"

#include <cmath>
#include <cstdio>

namespace engine {
namespace {
std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}
}  // namespace

AdFrequencyCap::AdFrequencyCap(Engine& engine)
    : m_engine(engine), m_runStart(engine.time().realtimeSinceStartup()) {
  // A missing or rejected total counts as 0, which makes the player a new one again.
  m_earlier = storedSeconds(kPlayKey).value_or(0);
  m_lastSaved = m_earlier;
}

KeyValueStore& AdFrequencyCap::store() const { return m_engine.store(); }

std::optional<double> AdFrequencyCap::storedSeconds(const std::string& key) const {
  if (!store().hasKey(key)) return std::nullopt;
  const double value = store().getFloat(key);
  // Negative, endless or absurd (past a few years of play) values are damage, not play.
  if (std::isfinite(value) && value >= 0 && value < 1e8) return value;
  Log::warning("ad network: stored " + key + " is not a time of play; ignored");
  return std::nullopt;
}

double AdFrequencyCap::playSeconds() const {
  // m_earlier stays fixed for the whole run, even after a save; adding saved time to it would
  // count this run twice. With 600 s earlier and 30 s now the result is 630.
  return m_earlier + (m_engine.time().realtimeSinceStartup() - m_runStart);
}

bool AdFrequencyCap::allows(const std::string& unit, const Settings& settings,
                            std::string& why) const {
  const double play = playSeconds();
  if (play < settings.newPlayerSeconds) {
    why = "a new player (" + seconds(play) + " of play, none before " +
          seconds(settings.newPlayerSeconds) + ")";
    return false;
  }
  // With a spacing of 120 s, a play time of 500 and a last show at 450, only 50 s have passed and
  // the unit is refused; one with no stored show passes.
  const std::optional<double> last = storedSeconds(kShownPrefix + unit);
  // A last show ahead of the clock (a store from elsewhere) cannot hold the unit back for ever.
  if (!last || *last > play || play - *last >= settings.spacingSeconds) return true;
  why = "shown " + seconds(play - *last) + " of play ago, at least " +
        seconds(settings.spacingSeconds) + " apart";
  return false;
}

void AdFrequencyCap::shown(const std::string& unit) {
  // Stamped in play time, the clock allows compares against. The total is saved along with it,
  // because a total left behind the stamp would look like a show ahead of the clock after a
  // restart.
  store().setFloat(kShownPrefix + unit, static_cast<float>(playSeconds()));
  save(true);
}

void AdFrequencyCap::save(bool now) {
  const double play = playSeconds();
  // Frequent calls cost no write until enough play has passed since the last save; now skips that
  // wait.
  if (!now && play - m_lastSaved < kSaveEverySeconds) return;
  store().setFloat(kPlayKey, static_cast<float>(play));
  m_lastSaved = play;
}

}  // namespace engine
