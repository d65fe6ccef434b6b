#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class AdObject;

// Arguments of the ad events.
struct AdEventArgs {};
struct AdFailedToLoadEventArgs {
  std::string message;
};
struct AdErrorEventArgs {
  std::string message;
};
struct Reward {
  std::string type;
  double amount = 0;
};

// One event of an ad object. The ad SDK raises events on its own worker thread, as a phone's SDK
// does: a handler must hand its work to the game thread before it touches game state. Connecting,
// disconnecting and raising are safe from any thread; a handler disconnected while the event is
// being raised may still see that one raise.
template <class Args>
class AdEvent {
 public:
  using Handler = std::function<void(AdObject& sender, const Args& args)>;

  // Returns an id for disconnect (never 0).
  uint64_t connect(Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t id = ++m_nextId;
    m_handlers.emplace_back(id, std::move(handler));
    return id;
  }
  void disconnect(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_handlers, [id](const auto& h) { return h.first == id; });
  }
  bool connected(uint64_t id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& h : m_handlers) {
      if (h.first == id) return true;
    }
    return false;
  }
  size_t handlerCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handlers.size();
  }
  void disconnectAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.clear();
  }

  void raise(AdObject& sender, const Args& args) const {
    std::vector<std::pair<uint64_t, Handler>> handlers;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      handlers = m_handlers;
    }
    for (auto& h : handlers) h.second(sender, args);
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<uint64_t, Handler>> m_handlers;
  uint64_t m_nextId = 0;
};

}  // namespace engine
