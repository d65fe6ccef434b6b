#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace engine::coro
#else
// The browser build's C++ library still keeps coroutines under experimental.
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace engine::coro
#endif
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

// What a suspended routine waits for.
enum class WaitKind { None, Seconds, RealSeconds, NextFrame, EndOfFrame, Until };

struct WaitSeconds {
  float seconds;
};
struct WaitRealSeconds {
  float seconds;
};
struct NextFrame {};
struct EndOfFrame {};
struct Until {
  std::function<bool()> predicate;
};

// Scaled wait: frozen while the time scale is 0.
inline WaitSeconds waitSeconds(float s) { return {s}; }
// Real-time wait: runs on through a pause.
inline WaitRealSeconds waitRealSeconds(float s) { return {s}; }
inline NextFrame nextFrame() { return {}; }
inline EndOfFrame endOfFrame() { return {}; }
inline Until until(std::function<bool()> predicate) { return {std::move(predicate)}; }

namespace detail {
// Clocks of the running engine, read when a routine suspends.
double scaledNow();
double realNow();
uint64_t frameNow();
}  // namespace detail

// A timed routine: a coroutine owned by a component and resumed by the engine on the game thread.
// Start one with Component::startRoutine. It ends with its component, or when its object is hidden.
class [[nodiscard]] Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double resumeAt = 0;
    uint64_t frame = 0;
    std::function<bool()> predicate;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    coro::suspend_always await_transform(WaitSeconds w) {
      wait = WaitKind::Seconds;
      resumeAt = detail::scaledNow() + w.seconds;
      return {};
    }
    coro::suspend_always await_transform(WaitRealSeconds w) {
      wait = WaitKind::RealSeconds;
      resumeAt = detail::realNow() + w.seconds;
      return {};
    }
    coro::suspend_always await_transform(NextFrame) {
      wait = WaitKind::NextFrame;
      frame = detail::frameNow();
      return {};
    }
    coro::suspend_always await_transform(EndOfFrame) {
      wait = WaitKind::EndOfFrame;
      frame = detail::frameNow();
      return {};
    }
    coro::suspend_always await_transform(Until u) {
      wait = WaitKind::Until;
      predicate = std::move(u.predicate);
      return {};
    }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (m_handle) m_handle.destroy();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (m_handle) m_handle.destroy();
  }

  // Hands the coroutine to the scheduler.
  Handle release() { return std::exchange(m_handle, {}); }

 private:
  explicit Routine(Handle h) : m_handle(h) {}
  Handle m_handle;
};

}  // namespace engine
