#pragma once

#include "platform/core/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class AssetKind { Material, Sprite, AudioClip, Mesh };

class Texture2D;

// Something loaded by path from content/ and shared between everything that names it.
class Asset {
 public:
  virtual ~Asset() = default;
  virtual AssetKind kind() const = 0;
  std::string path;  // as written in the scene file, e.g. "materials/ball_red"
  std::string name;  // file name without folder and extension
  // The file is missing or cannot be decoded: a picture is drawn as a placeholder, a sound plays
  // silence. One broken file of the content folder must not cost the player the game.
  bool missing = false;
};

// Surface of a mesh, a sky box or a particle: a colour and an optional texture.
class Material : public Asset {
 public:
  AssetKind kind() const override { return AssetKind::Material; }
  Color color;
  std::string texture;                     // path of a picture under content/, empty for none
  std::string shader = "lit";              // "lit", "unlit", "water", "skybox"
  Color colorBottom{0.6f, 0.7f, 0.8f, 1};  // sky box gradient bottom
  float smoothness = 0.2f;
};

// A picture for user-interface images, with its own pixel size ("native size").
class Sprite : public Asset {
 public:
  AssetKind kind() const override { return AssetKind::Sprite; }
  std::string texture;  // path of the picture under content/ (or of a picture made at run time)
  int width = 0;
  int height = 0;
  // Sprites made at run time from a texture (downloaded icons) keep it here.
  std::shared_ptr<Texture2D> runtimeTexture;
  Vec2 pivot{0.5f, 0.5f};     // share of the rectangle
  float pixelsPerUnit = 100;  // picture pixels per world unit
};

class AudioClip : public Asset {
 public:
  AssetKind kind() const override { return AssetKind::AudioClip; }
  std::string file;         // path under content/
  float lengthSeconds = 0;  // 0 when unknown
};

// A model: a built-in shape or a file of triangles.
class Mesh : public Asset {
 public:
  AssetKind kind() const override { return AssetKind::Mesh; }
  enum class Shape { Sphere, Box, Cylinder, Plane, Triangles } shape = Shape::Box;
  std::vector<Vec3> vertices;     // Triangles only
  std::vector<uint32_t> indices;  // Triangles only
  std::vector<Vec3> normals;      // Triangles only, one per vertex (may be empty)
};

}  // namespace engine
