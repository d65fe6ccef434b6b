#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace engine {

// What a loader or parser hands back for input it does not trust: the value, or the one line that
// says why not ("file: field: problem"). Bad input is never an exception past the loader.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_value(std::move(value)) {}  // NOLINT: a value converts to success
  static Result failure(std::string message) {
    Result r;
    r.m_error = std::move(message);
    return r;
  }

  bool ok() const { return m_value.has_value(); }
  explicit operator bool() const { return ok(); }
  // Empty on success.
  const std::string& error() const { return m_error; }

  // Only on success.
  T& value() & {
    assert(ok());
    return *m_value;
  }
  const T& value() const& {
    assert(ok());
    return *m_value;
  }
  T&& value() && {
    assert(ok());
    return std::move(*m_value);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  Result() = default;
  std::optional<T> m_value;
  std::string m_error;
};

// Success with nothing to hand back, or the message.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  static Result failure(std::string message) {
    Result r;
    r.m_failed = true;
    r.m_error = std::move(message);
    return r;
  }

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return m_error; }

 private:
  bool m_failed = false;
  std::string m_error;
};

}  // namespace engine
