#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

// Work handed to the game thread: any thread posts, the game thread drains. Share it through a
// shared_ptr so a worker that posts after the owner went away posts into a closed queue, not into
// freed memory.
class MainThreadQueue {
 public:
  // Any thread. Dropped once the queue is closed.
  void post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_closed) m_work.push_back(std::move(work));
  }

  // Game thread: runs what was posted before this call, in order. Work posted while draining waits
  // for the next drain, so a handler that posts cannot keep the frame from ending.
  void drain() {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      batch.swap(m_work);
    }
    for (auto& work : batch) work();
  }

  // Game thread: drops what is queued and refuses later posts.
  void close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_work.clear();
  }

  bool empty() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_work.empty();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::function<void()>> m_work;
  bool m_closed = false;
};

}  // namespace engine
