/*
 * Reads a JSON file into memory, parses it and checks its keys, with messages that say where a
 * problem lies. The usual order is readFile, then parseDocument on its text, then checkKeys and
 * describe on the values found. Reading reports trouble through Result, while parsing and key
 * checks throw Failure with a finished message, so code that walks a document needs no error
 * returns.
 */
#include "platform/scene/SceneJson.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <utility>

namespace engine::scene_json {
namespace {

using nlohmann::json;

// Bounds that no real scene comes near; they keep a damaged or hostile file from exhausting the
// stack or memory.
constexpr std::uintmax_t kMaxFileBytes = 32u << 20;
constexpr int kMaxJsonDepth = 256;

// Line and column (1-based) of a byte offset.
std::pair<size_t, size_t> lineColumn(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace

// Both integer types of the library share one wording, so messages do not depend on the sign of a
// number.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "something else";
  }
}

Result<std::string> readFile(const std::filesystem::path& path) {
  using Failure = Result<std::string>;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Failure::failure("file not found");
  // The size is checked before anything is read, so an oversized file costs no memory.
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) {
    return Failure::failure(ec ? "cannot read the file" : "file is larger than 32 MiB");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure::failure("cannot read the file");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

json parseDocument(std::string_view text, const std::string& file) {
  // The parser itself is iterative, but later walks are not: refuse deep nesting up front.
  int depth = 0;
  // Brackets inside strings must not count towards the depth, so the scan follows quotes, and
  // `escaped` makes it skip the character after a backslash. In "a\"[" the inner quote does not
  // end the string and the bracket is ignored.
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Level 256 is accepted and the bracket that opens level 257 is reported at its own
      // position.
      if (++depth > kMaxJsonDepth) {
        auto [line, column] = lineColumn(text, i);
        throw Failure{file + ": line " + std::to_string(line) + ", column " +
                      std::to_string(column) + ": nesting deeper than " +
                      std::to_string(kMaxJsonDepth) + " levels"};
      }
    } else if (c == ']' || c == '}') {
      // A surplus closing bracket can take the depth below zero; the parser rejects such text
      // afterwards.
      --depth;
    }
  }
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // The library counts bytes from 1, so one is taken off to get an offset; the guard keeps a
    // zero from wrapping.
    size_t at = e.byte > 0 ? e.byte - 1 : 0;
    auto [line, column] = lineColumn(text, at);
    std::string what = e.what();
    // The library's message has its own position in front, ending in "column N: ". The part after
    // that is kept, or the whole text when the pattern is not found.
    size_t col = what.find("column ");
    size_t colon = col == std::string::npos ? std::string::npos : what.find(": ", col);
    std::string problem = colon == std::string::npos ? what : what.substr(colon + 2);
    throw Failure{file + ": line " + std::to_string(line) + ", column " + std::to_string(column) +
                  ": JSON syntax error: " + problem};
  }
}

// Expects an object, which callers check first. The library's default object type sorts its keys,
// so among several unknown keys the alphabetically first is reported.
void checkKeys(const json& j, std::initializer_list<std::string_view> allowed,
               const std::string& file, const std::string& where) {
  for (const auto& [key, v] : j.items()) {
    bool ok = false;
    for (std::string_view a : allowed) ok = ok || key == a;
    if (!ok) {
      std::string w = where.empty() ? "" : where + ": ";
      throw Failure{file + ": " + w + "unknown key '" + key + "'"};
    }
  }
}

}  // namespace engine::scene_json
