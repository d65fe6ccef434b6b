#pragma once

#include "platform/core/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Sprite;

// A picture made at run time (a downloaded icon): RGBA pixels in memory, rows top first. apply()
// hands them to the drawing side. Game thread only.
class Texture2D {
 public:
  Texture2D(int width, int height);
  ~Texture2D();
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  int width() const { return m_width; }
  int height() const { return m_height; }
  // Four bytes per pixel; false when the count does not match the size.
  bool setPixels(std::vector<uint8_t> rgba);
  // Transparent black until set.
  const std::vector<uint8_t>& getPixels() const;
  // Smaller copies of the pixels for drawing them small (DecodedPicture::mipmaps), made where they
  // were decoded; the renderer takes them as it uploads (they are not kept twice) and makes its
  // own when these are gone or do not fit. setPixels() drops them.
  void setMipmaps(std::vector<std::vector<uint8_t>> levels) { m_mipmaps = std::move(levels); }
  std::vector<std::vector<uint8_t>> takeMipmaps() { return std::move(m_mipmaps); }

  // Makes the current pixels what is drawn. The renderer reads pictures by path, so the pixels go
  // into an anonymous file in memory (nothing is written to storage) and drawPath() names it.
  // False when the platform has no such files; the texture then draws plain.
  bool apply();
  // The same for pixels that came decoded from `picture` (a PNG or JPEG): its bytes are what is
  // drawn, so nothing is encoded again (a large picture would take seconds).
  bool applyEncoded(const std::string& picture);
  const std::string& drawPath() const { return m_drawPath; }
  // Changes at every apply and is never shared by two textures of one process, even after one is
  // gone: whatever keeps an upload of these pixels asks this, not the path (a file number comes
  // back).
  uint64_t version() const { return m_version; }

  // A sprite of the part `rect` (pixels from the bottom-left) with its pivot as a share of that
  // part and `pixelsPerUnit` picture pixels per world unit.
  static std::shared_ptr<Sprite> createSprite(std::shared_ptr<Texture2D> texture, Rect rect,
                                              Vec2 pivot, float pixelsPerUnit);

 private:
  bool publish(const std::string& picture);
  size_t byteCount() const { return static_cast<size_t>(m_width) * m_height * 4; }

  int m_width;
  int m_height;
  // Made on first use: a picture handed over whole never fills a buffer of zeros first.
  mutable std::vector<uint8_t> m_pixels;
  std::vector<std::vector<uint8_t>> m_mipmaps;
  int m_fd = -1;
  std::string m_drawPath;
  uint64_t m_version = 0;
};

}  // namespace engine
