#pragma once

#include "platform/core/GameObject.h"
#include "platform/core/Result.h"
#include "platform/render/RenderSettings.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A scene built from its file but not yet part of the world: no lifecycle hook has run.
struct StagedScene {
  std::string name;
  std::string file;
  std::vector<std::unique_ptr<GameObject>> objects;    // parents before children
  std::vector<std::unique_ptr<GameObject>> templates;  // clone templates (prefabs) named by fields
  RenderSettings renderSettings;
};

// The staged scene, or why the file cannot load: "file: path.to.field: what is wrong". A type of
// its own so that headers can name it ahead.
struct SceneLoadResult : Result<std::unique_ptr<StagedScene>> {
  SceneLoadResult(Result r) : Result(std::move(r)) {}  // NOLINT: either form converts
  SceneLoadResult(std::unique_ptr<StagedScene> scene) : Result(std::move(scene)) {}  // NOLINT
};

// Reads scene files. Checks everything before anything is handed over: a bad file yields an error
// and no scene, never a partial one. Game thread only (it creates objects).
class SceneLoader {
 public:
  explicit SceneLoader(std::filesystem::path contentDir);

  // `file` is relative to the content folder (or absolute).
  SceneLoadResult loadFile(const std::filesystem::path& file);
  // `label` names the text in error messages.
  SceneLoadResult loadText(std::string_view text, std::string_view label);

  const std::filesystem::path& contentDir() const { return m_contentDir; }

 private:
  std::filesystem::path m_contentDir;
};

}  // namespace engine
