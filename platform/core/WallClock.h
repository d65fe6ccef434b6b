#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace engine {

// Seconds on the machine's steady clock, the clock the network's own time-outs run on: neither the
// time scale nor a headless run's fixed steps change it. For waits that pace requests to servers.
// A test installs a source it advances itself.
class WallClock {
 public:
  double now() const {
    if (m_source) return m_source();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // An empty source goes back to the steady clock.
  void setSource(std::function<double()> source) { m_source = std::move(source); }

 private:
  std::function<double()> m_source;
};

}  // namespace engine
