/*
 * Holds run-time pixels and publishes them as an encoded picture in a memory-backed file that can
 * be read by path. apply() encodes the pixels and applyEncoded() takes ready bytes; both end in
 * publish(), which swaps in the new file only once it is fully written. Setting pixels alone
 * changes nothing drawn until apply() runs.
 */
#include "platform/render/Texture2D.h"

#include "platform/core/Asset.h"
#include "platform/render/PictureCodec.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace engine {

Texture2D::Texture2D(int width, int height)
    : m_width(std::max(0, width)), m_height(std::max(0, height)) {}

Texture2D::~Texture2D() {
  if (m_fd >= 0) close(m_fd);
#ifdef __EMSCRIPTEN__
  if (!m_drawPath.empty()) unlink(m_drawPath.c_str());
#endif
}

const std::vector<uint8_t>& Texture2D::getPixels() const {
  // After applyEncoded() alone this still yields zeros, as the encoded bytes are not decoded here.
  if (m_pixels.size() != byteCount()) m_pixels.assign(byteCount(), 0);
  return m_pixels;
}

bool Texture2D::setPixels(std::vector<uint8_t> rgba) {
  if (rgba.size() != byteCount()) return false;
  m_pixels = std::move(rgba);
  m_mipmaps.clear();
  return true;
}

bool Texture2D::apply() {
  if (m_width == 0 || m_height == 0) return false;
  return publish(encodePng(m_width, m_height, getPixels()));
}

bool Texture2D::applyEncoded(const std::string& picture) {
  if (m_width == 0 || m_height == 0) return false;
  return publish(picture);
}

bool Texture2D::publish(const std::string& png) {
  if (png.empty()) return false;
  static uint64_t serial = 0;  // game thread only; only ever grows, so nothing to reset
  // Taken before anything can fail, so a failed publish skips a number but never reuses one.
  const uint64_t version = ++serial;
#ifdef __EMSCRIPTEN__
  // No memfd in a page: a file of the page's own memory file system.
  const std::string path = "/tmp/tiderun-texture-" + std::to_string(version) + ".png";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
#else
  int fd = memfd_create("tiderun-texture", MFD_CLOEXEC);
  if (fd < 0) return false;
#endif
  size_t written = 0;
  // write() may take only part of the data, so the loop continues from where it stopped.
  while (written < png.size()) {
    ssize_t n = write(fd, png.data() + written, png.size() - written);
    if (n <= 0) {
      close(fd);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // The old descriptor closes only now, so a failure above leaves the previous picture and version
  // in place.
  if (m_fd >= 0) close(m_fd);
  m_fd = fd;
  m_version = version;
#ifdef __EMSCRIPTEN__
  if (!m_drawPath.empty()) unlink(m_drawPath.c_str());
  m_drawPath = path;
#else
  // This path works only while the descriptor is open, which is why m_fd is kept.
  m_drawPath = "/proc/self/fd/" + std::to_string(fd);
#endif
  return true;
}

std::shared_ptr<Sprite> Texture2D::createSprite(std::shared_ptr<Texture2D> texture, Rect rect,
                                                Vec2 pivot, float pixelsPerUnit) {
  auto sprite = std::make_shared<Sprite>();
  if (!texture) return sprite;
  // Reads the path as it is now, so publish the texture before making sprites from it.
  sprite->texture = texture->drawPath();
  sprite->width = static_cast<int>(rect.width);
  sprite->height = static_cast<int>(rect.height);
  sprite->pivot = pivot;
  sprite->pixelsPerUnit = pixelsPerUnit;
  sprite->name = "runtime";
  sprite->runtimeTexture = std::move(texture);
  return sprite;
}

}  // namespace engine
