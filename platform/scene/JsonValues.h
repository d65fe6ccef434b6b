#pragma once

// Reading plain values out of JSON the same way everywhere content is read. For platform sources
// only: it brings in the JSON library.

#include "platform/core/Math.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace engine::json_values {

// A finite number that fits a float.
inline bool readFloat(const nlohmann::json& v, float& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return true;
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// [r, g, b], [r, g, b, a] or "#rrggbb[aa]".
inline bool readColor(const nlohmann::json& v, Color& out) {
  float c[4] = {1, 1, 1, 1};
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
      int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return false;
      c[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
  } else {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    for (size_t i = 0; i < v.size(); ++i) {
      if (!readFloat(v[i], c[i])) return false;
    }
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

}  // namespace engine::json_values
