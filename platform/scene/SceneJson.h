#pragma once

// The file layer of scene loading: bounded reads, the JSON document with its syntax errors placed
// by line and column, and the checks every level of a scene file shares. For platform sources only:
// it brings in the JSON library.

#include "platform/core/Result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine::scene_json {

// Why a file cannot load, in full: "file: path.to.field: what is wrong".
struct Failure {
  std::string message;
};

// The whole file, up to 32 MiB; otherwise a failure ("file not found", ...).
Result<std::string> readFile(const std::filesystem::path& path);

// The document in `text`; throws Failure naming `file`, line and column for a syntax error or
// nesting deeper than 256 levels.
nlohmann::json parseDocument(std::string_view text, const std::string& file);

// Throws Failure for the first key of `j` not in `allowed`; `where` is the entry's field path.
void checkKeys(const nlohmann::json& j, std::initializer_list<std::string_view> allowed,
               const std::string& file, const std::string& where);

// "a bool", "an array", ...: what a value is, for messages.
std::string describe(const nlohmann::json& v);

}  // namespace engine::scene_json
