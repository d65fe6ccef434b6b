#include "platform/render/PictureCodec.h"

#include "platform/scene/Assets.h"

#include <algorithm>
#include <cstdlib>

namespace engine {
namespace {
// The most one allocation of the decoder may take while a picture is decoded (0: no bound). A
// compressed stream may inflate far past what its declared size needs (a decompression bomb);
// the decoder grows its buffer for that, and the refused growth ends the decode as out of memory.
thread_local size_t t_mostBytes = 0;
void* boundedMalloc(size_t n) {
  return t_mostBytes != 0 && n > t_mostBytes ? nullptr : std::malloc(n);
}
void* boundedRealloc(void* p, size_t n) {
  return t_mostBytes != 0 && n > t_mostBytes ? nullptr : std::realloc(p, n);
}
}  // namespace
}  // namespace engine

// File-local copies of the codecs: no extra link and no clash with the renderer's own copy.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MALLOC(size) engine::boundedMalloc(size)
#define STBI_REALLOC(pointer, size) engine::boundedRealloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <limits>
#include <string_view>

namespace engine {
namespace {
void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}
}  // namespace

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  std::string png;
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    return png;
  }
  if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, rgba.data(), width * 4)) {
    png.clear();
  }
  return png;
}

Result<DecodedPicture> decodePicture(const std::string& bytes) {
  using Failure = Result<DecodedPicture>;
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return Failure::failure(bytes.empty() ? "no bytes" : "too large");
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, size, &w, &h, &channels)) {
    return Failure::failure(stbi_failure_reason() ? stbi_failure_reason()
                                                  : "not a PNG or JPEG picture");
  }
  constexpr int most = Assets::kMaxPictureSide;
  if (w <= 0 || h <= 0 || w > most || h > most) {
    return Failure::failure("declares " + std::to_string(w) + "x" + std::to_string(h) +
                            " pixels, more than " + std::to_string(most) + "x" +
                            std::to_string(most));
  }
  // Nothing a picture of the declared size needs is larger than its rows at 16 bits a channel of
  // four channels (with their filter bytes), its compressed data (no larger than the rows) in a
  // buffer grown by doubling, or the decoder's own tables; a stream that inflates past that is
  // refused whatever its file size.
  const size_t rows = static_cast<size_t>(h) * (1 + static_cast<size_t>(w) * 8);
  struct Bound {
    explicit Bound(size_t most) { t_mostBytes = most; }
    ~Bound() { t_mostBytes = 0; }
  } bound(3 * rows + (1u << 20));
  stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    if (why != nullptr && std::string_view(why) == "outofmem") {
      return Failure::failure("its data inflates past what " + std::to_string(w) + "x" +
                              std::to_string(h) + " pixels need (a decompression bomb)");
    }
    return Failure::failure(why != nullptr ? why : "cannot decode");
  }
  DecodedPicture out;
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return out;
}

std::vector<uint8_t> halvedPixels(int width, int height, const std::vector<uint8_t>& rgba) {
  const int w = std::max(1, width / 2), h = std::max(1, height / 2);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  if (rgba.size() != static_cast<size_t>(width) * height * 4) return out;
  auto at = [&](int x, int y, int c) {
    x = std::min(x, width - 1), y = std::min(y, height - 1);
    return static_cast<unsigned>(rgba[(static_cast<size_t>(y) * width + x) * 4 + c]);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        unsigned sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                       at(2 * x + 1, 2 * y + 1, c);
        out[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

void makeMipmaps(DecodedPicture& picture) {
  picture.mipmaps.clear();
  int w = picture.width, h = picture.height;
  while (w > 1 || h > 1) {
    const std::vector<uint8_t>& last =
        picture.mipmaps.empty() ? picture.rgba : picture.mipmaps.back();
    std::vector<uint8_t> next = halvedPixels(w, h, last);
    picture.mipmaps.push_back(std::move(next));
    w = std::max(1, w / 2), h = std::max(1, h / 2);
  }
}

}  // namespace engine
