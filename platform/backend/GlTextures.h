#pragma once

#include "platform/core/Result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine

namespace engine::gl {

// Pixels in memory, rows top first, four bytes per pixel (RGBA).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes a PNG or JPEG file. Fails when it cannot or when its header declares a side over
// Assets::kMaxPictureSide (checked before any pixel is decoded).
Result<Picture> readPicture(const std::filesystem::path& file);
// Writes a PNG; creates missing parent folders. False, with `error` set, on failure.
bool writePng(const std::filesystem::path& file, const Picture& picture, std::string& error);

// How far two pictures of the same size lie apart, per channel of 0..255.
struct PictureDiff {
  bool sameSize = false;
  double meanAbsolute = 0;  // mean over every channel of every pixel (alpha included)
  double shareOff = 0;      // share of pixels with some channel off by more than `threshold`
};
PictureDiff comparePictures(const Picture& a, const Picture& b, int threshold = 32);

// The next mipmap level: half the size rounded down (at least one pixel), each pixel the mean of
// the 2x2 it covers; a side one pixel long is counted twice.
Picture halved(const Picture& p);

// A box of texels, [x0, x1) across by [y0, y1) down, rows counted from the top.
struct TexelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const TexelBox&) const = default;
};

// What one level of a picture holds that lets it be drawn with less work than texel by texel.
struct LevelShape {
  TexelBox visible;                 // every texel that is not fully transparent; empty if none
  TexelBox uniform;                 // the largest box of the middle texel's colour holding it
  std::array<uint8_t, 4> colour{};  // that colour
  std::vector<TexelBox> lines;      // runs of rows holding a visible texel, as wide as they reach
  // Each row's visible texels from the first to one past the last, and each column's; {0, 0}
  // where none is.
  std::vector<std::array<int, 2>> rows, columns;
};
LevelShape shapeOf(const uint8_t* rgba, int width, int height, int rowPixels);

struct Texture {
  uint32_t id = 0;
  int width = 0;
  int height = 0;
  int levels = 1;                  // mipmap levels, the full size included
  std::vector<LevelShape> shapes;  // per level from the full size; empty for very large pictures
};

// Textures decoded from pictures under the content folder, one per path, kept for the renderer's
// life. A missing or broken picture is logged once and drawn as a magenta and black checker
// (placeholder()). Needs a current GL context.
class TextureCache {
 public:
  explicit TextureCache(std::filesystem::path contentDir);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // White for an empty path, the placeholder for a picture that failed to load.
  const Texture& get(const std::string& path);
  // A picture made at run time is uploaded from its pixels: it came decoded, so the game thread
  // never decodes its file again. Others as get(path).
  const Texture& get(const Sprite& sprite);
  const Texture& white() const { return m_white; }
  const Texture& placeholder() const { return m_missing; }

 private:
  std::filesystem::path m_contentDir;
  Texture m_white;
  Texture m_missing;
  std::unordered_map<std::string, Texture> m_textures;
  // Uploads of pictures made at run time, released at the next upload after their texture is gone
  // or re-applied: a menu shown again brings new downloads, and a key by path would meet a reused
  // file number.
  struct Made {
    std::weak_ptr<const Texture2D> owner;
    uint64_t version = 0;
    Texture texture;
  };
  std::unordered_map<const Texture2D*, Made> m_made;
};

// Uploads RGBA pixels (rows top first) as a linear-filtered, mipmapped texture when `mipmaps`:
// the `levels` given when they fit the picture (made where it was decoded), else made here.
Texture uploadTexture(const uint8_t* rgba, int width, int height, int rowPixels, bool mipmaps,
                      bool repeat, const std::vector<std::vector<uint8_t>>* levels = nullptr);
void releaseTexture(Texture& t);

}  // namespace engine::gl
