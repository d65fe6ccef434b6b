#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Process-wide cache of assets loaded from a content folder, keyed by folder, kind and normalised
// path, so every field naming "materials/ball_red" shares one Material. Only headers are read here
// (picture size, sound length); the renderer and mixer decode the data later. Thread-safe.
class Assets {
 public:
  // An asset that loaded; a failure's message says what is wrong, without file or field.
  struct Loaded {
    std::shared_ptr<Asset> asset;
    // Set with a placeholder asset (a picture or sound that cannot be read), on the first load
    // only: what to log, without file or field.
    std::string warning;
  };

  // Pictures declaring a larger side are not decoded (their pixels could take gigabytes).
  static constexpr int kMaxPictureSide = 4096;

  // Loads (or returns the cached) asset of that kind. A picture or sound that is missing or cannot
  // be read gives a placeholder marked `missing` and a warning; a path of the wrong kind, an
  // unusable path or a bad material or model is an error. Paths are relative to contentDir:
  //   Material  "materials/ball_red"  -> materials/ball_red.json {"color", "texture", "shader",
  //   ...} Sprite    "sprites/x.png"       -> pixel size from the PNG header AudioClip
  //   "audio/x.wav"         -> length from the WAV header Mesh      "sphere" "box" "cylinder"
  //   "plane", or "models/x.json" {"vertices", "indices"}
  static engine::Result<Loaded> load(const std::filesystem::path& contentDir, std::string_view path,
                                     AssetKind kind);

  // "a//b/./c" -> "a/b/c". Fails for empty, absolute or escaping ("..") paths.
  static engine::Result<std::string> normalise(std::string_view path);

  // Drops every cached asset (assets still referenced stay alive with their holders).
  static void clear();
};

}  // namespace engine
