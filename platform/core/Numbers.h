#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace engine {

// The whole of `text` as one number in std::from_chars's grammar: no sign on unsigned types, no
// leading '+', no spaces, no hex prefix. False leaves `out` unspecified.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
#if defined(_LIBCPP_VERSION)
  // The browser build's C++ library has no floating-point from_chars.
  if constexpr (std::is_floating_point_v<T>) {
    char first = text.front();
    if (first == '+' || first == ' ' || (first >= '\t' && first <= '\r')) return false;
    if (text.find_first_of("xX") != std::string_view::npos) return false;
    std::string copy(text);
    char* stop = nullptr;
    long double v = std::strtold(copy.c_str(), &stop);
    if (stop != copy.c_str() + copy.size()) return false;
    out = static_cast<T>(v);
    return true;
  } else
#endif
  {
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
  }
}

// The shortest text that reads back as the same float, as std::to_chars gives it: 1234 reads
// "1234".
inline std::string shortestText(float value) {
  char buffer[48];
#if defined(_LIBCPP_VERSION)
  // No floating-point to_chars in the browser build's C++ library: the fewest %g digits that read
  // back as the same value.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  return buffer;
#else
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
#endif
}

// std::bit_cast for the types the game stores, which the browser build's C++ library lacks.
template <class To, class From>
To bitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace engine
