/*
 * Runs the simulated network's timing, chance and threading. schedule queues jobs by due time on
 * the game thread; pump, called by the overlay each frame, moves the due ones to the worker's
 * queue and blocks until they have run. m_mutex guards that queue, the counters and the stop flag,
 * while the timed list belongs to the game thread. Load answers and show failures come from two
 * seeded random streams, so equal seeds and equal calls give equal results. shutdown must run
 * while the engine still exists.
 */
#include "platform/ads/SimulatedAdNetwork.h"

#include "platform/ads/AdOverlay.h"
#include "platform/core/GameObject.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"

#include <algorithm>

namespace engine {
namespace {
// The state moves on by a fixed step and the result is a mix of it, so the sequence depends on the
// seed alone.
uint64_t splitmix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

// Different masks give the two streams different starting states, so a show draw never shifts the
// load answers. The thread starts in the body, once all members are built.
SimulatedAdNetwork::SimulatedAdNetwork(Engine& engine, AdNetworkSettings settings, uint64_t seed)
    : m_engine(engine),
      m_settings(settings),
      m_cap(engine),
      m_showState(seed ^ 0x5DEECE66Dull),
      m_workerState(seed ^ 0xA5A5A5A5A5A5A5A5ull) {
  m_worker = std::thread([this] { workerLoop(); });
}

SimulatedAdNetwork::~SimulatedAdNetwork() { shutdown(); }

void SimulatedAdNetwork::shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second call ends here, because the first has already joined the worker.
    if (m_stopping && !m_worker.joinable()) return;
    m_stopping = true;
    m_ready.clear();
  }
  m_wake.notify_all();
  m_done.notify_all();
  // Joined without the lock, since the worker needs it to see m_stopping. A job already running is
  // allowed to finish.
  if (m_worker.joinable()) m_worker.join();
  m_timed.clear();
  m_cap.save(true);
  bannerOnScreen = nullptr;
  bannerClicked = nullptr;
  if (GameObject* o = m_overlayObject.get()) o->world()->destroy(*o);
  m_overlayObject.reset();
}

// Keeps the top 53 bits and multiplies by 2^-53, giving a value from 0 up to but not including 1.
// A rate of 0 therefore never hits and a rate of 1 always does.
double SimulatedAdNetwork::draw(uint64_t& state) {
  return static_cast<double>(splitmix(state) >> 11) * (1.0 / 9007199254740992.0);
}

void SimulatedAdNetwork::schedule(double delaySeconds, std::function<void()> job) {
  m_timed.push_back({m_engine.time().realtimeSinceStartup() + std::max(0.0, delaySeconds),
                     m_nextOrder++, std::move(job)});
}

size_t SimulatedAdNetwork::pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_timed.size() + m_ready.size();
}

void SimulatedAdNetwork::pump() {
  m_cap.save();
  // The small margin absorbs rounding in the clock: a job due at 1.0 still runs on the frame that
  // reads 0.9999999.
  const double now = m_engine.time().realtimeSinceStartup() + 1e-6;
  std::vector<Timed> due;
  for (auto it = m_timed.begin(); it != m_timed.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = m_timed.erase(it);
    } else {
      ++it;
    }
  }
  if (due.empty()) return;
  // The list is in scheduling order, so due jobs are sorted by time. After a long frame, a job due
  // at 1.0 runs before an earlier-scheduled one due at 2.0; equal times keep their scheduling
  // order.
  std::sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_stopping) return;
  for (Timed& t : due) m_ready.push_back(std::move(t.job));
  m_submitted += due.size();
  // The counters run over the network's whole life: after 7 jobs, 3 more set the target to 10. A
  // job must not wait for the game thread, which is blocked here.
  const uint64_t target = m_submitted;
  m_wake.notify_one();
  // The answers of this frame are delivered before the frame goes on, so a run at a fixed frame
  // time sees them on the same frame every time.
  m_done.wait(lock, [&] { return m_completed >= target || m_stopping; });
}

void SimulatedAdNetwork::workerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [&] { return m_stopping || !m_ready.empty(); });
    if (m_stopping) return;
    std::function<void()> job = std::move(m_ready.front());
    m_ready.pop_front();
    // Jobs run unlocked, so they can call methods that take the mutex, such as pending().
    lock.unlock();
    job();
    job = nullptr;  // what the job held goes before the frame is told
    lock.lock();
    ++m_completed;
    m_done.notify_all();
  }
}

bool SimulatedAdNetwork::reachable() const {
  return !m_settings.offline &&
         m_engine.device().reachability() != Device::Reachability::NotReachable;
}

bool SimulatedAdNetwork::drawShowFailure() {
  // A rate of 0 returns without drawing, so the show stream does not advance.
  return m_settings.showFailureRate > 0 && draw(m_showState) < m_settings.showFailureRate;
}

SimulatedAdNetwork::LoadOutcome SimulatedAdNetwork::drawLoad(bool reachableAtRequest) {
  if (!reachableAtRequest) return LoadOutcome::Unreachable;
  // The worker runs only while pump() waits for it, so reading the settings here cannot race the
  // game thread.
  if (draw(m_workerState) < m_settings.loadFailureRate) return LoadOutcome::NetworkError;
  if (draw(m_workerState) >= m_settings.fillRate) return LoadOutcome::NoFill;
  return LoadOutcome::Loaded;
}

std::string SimulatedAdNetwork::message(LoadOutcome outcome) {
  switch (outcome) {
    case LoadOutcome::Loaded:
      return "";
    case LoadOutcome::NoFill:
      return "No fill: the ad network has no ad for this request";
    case LoadOutcome::NetworkError:
      return "Network error: the ad server did not answer";
    case LoadOutcome::Unreachable:
      return "Network error: the ad server cannot be reached";
  }
  return "";
}

AdOverlay& SimulatedAdNetwork::overlay() {
  // The overlay is built again when its object is gone or no longer carries the component.
  if (GameObject* o = m_overlayObject.get()) {
    if (AdOverlay* overlay = o->getComponent<AdOverlay>()) return *overlay;
  }
  GameObject& root = m_engine.createObject("AdOverlay");
  m_engine.dontDestroyOnLoad(root);
  AdOverlay& overlay = root.addComponent<AdOverlay>();
  // weak_from_this is empty unless a shared_ptr owns the network, and the overlay's onUpdate would
  // then return before pumping.
  overlay.build(weak_from_this());
  m_overlayObject = &root;
  return overlay;
}

}  // namespace engine
