#pragma once

#include "platform/ads/AdFrequencyCap.h"
#include "platform/ads/AdNetworkSettings.h"
#include "platform/ads/AdRequest.h"
#include "platform/ads/AdSdk.h"
#include "platform/core/Object.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class AdOverlay;
class Engine;
class GameObject;

// One load the game asked for, as the simulated network saw it.
struct AdLoadRecord {
  std::string format;  // "banner", "interstitial" or "rewarded"
  std::string unitId;
  AdRequest request;
};

// The shared core of the simulated ad SDK: a worker thread that answers requests and raises the
// ads' events, the draws that decide each answer, and the overlay that shows the ads.
//
// Latency is counted on the engine's real-time clock, so a run at a fixed frame time gets the same
// answers on the same frames. Work that is due is handed to the worker once a frame (pump) and the
// frame waits until the worker has delivered it; the events still arrive on the worker thread, as a
// phone's SDK delivers them, so the game must hand them to its own thread.
class SimulatedAdNetwork : public std::enable_shared_from_this<SimulatedAdNetwork> {
 public:
  SimulatedAdNetwork(Engine& engine, AdNetworkSettings settings, uint64_t seed);
  ~SimulatedAdNetwork();
  SimulatedAdNetwork(const SimulatedAdNetwork&) = delete;
  SimulatedAdNetwork& operator=(const SimulatedAdNetwork&) = delete;

  // Stops the worker; pending work is dropped and the play clock is written. Safe to call twice;
  // the engine must still be there.
  void shutdown();

  // ---- game thread ----
  AdNetworkSettings& settings() { return m_settings; }
  Engine& engine() { return m_engine; }
  // Runs `job` on the worker `delaySeconds` of real time from now.
  void schedule(double delaySeconds, std::function<void()> job);
  // Hands the work that is due to the worker and waits until it has run; keeps the play clock
  // written.
  void pump();
  // Scheduled work not yet run.
  size_t pending() const;
  // Whether a request made now can reach the ad servers: the network's own switch and the device's
  // reachability.
  bool reachable() const;
  // Decides whether one show fails.
  bool drawShowFailure();
  // The frequency cap of the interstitial units, on the player's play clock.
  AdFrequencyCap& cap() { return m_cap; }
  // The overlay that draws the ads; made on first use.
  AdOverlay& overlay();
  // The banner that is loaded, shown and not destroyed, if any (the overlay asks every frame).
  std::function<bool(std::string& unitId)> bannerOnScreen;
  // The player tapped that banner.
  std::function<void()> bannerClicked;

  std::vector<AdLoadRecord> loads;
  int initializeCalls = 0;
  MediationConsent consent;
  bool pauseOnBackground = false;

  // ---- worker thread ----
  enum class LoadOutcome { Loaded, NoFill, NetworkError, Unreachable };
  LoadOutcome drawLoad(bool reachableAtRequest);
  static std::string message(LoadOutcome outcome);

 private:
  struct Timed {
    double due;
    uint64_t order;
    std::function<void()> job;
  };
  void workerLoop();
  static double draw(uint64_t& state);

  Engine& m_engine;
  AdNetworkSettings m_settings;
  AdFrequencyCap m_cap;
  uint64_t m_showState;        // game thread only
  uint64_t m_workerState;      // worker only
  std::vector<Timed> m_timed;  // game thread only
  uint64_t m_nextOrder = 0;
  Ref<GameObject> m_overlayObject;

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::deque<std::function<void()>> m_ready;
  uint64_t m_submitted = 0;
  uint64_t m_completed = 0;
  bool m_stopping = false;
  std::thread m_worker;
};

}  // namespace engine
