/*
 * Answers every load request with a null pointer and a message that starts with the file path or
 * the caller's label, so callers must check the result.
 */
#include "platform/SceneLoader.h"

namespace engine {

SceneLoader::SceneLoader(std::filesystem::path contentDir) : m_contentDir(std::move(contentDir)) {}

SceneLoadResult SceneLoader::loadFile(const std::filesystem::path& file) {
  return {nullptr, file.string() + ": scene loading is not built yet"};
}

SceneLoadResult SceneLoader::loadText(std::string_view, std::string_view label) {
  return {nullptr, std::string(label) + ": scene loading is not built yet"};
}

}  // namespace engine
