#include "platform/render/PictureCodec.h"

#include "platform/scene/Assets.h"

// File-local copies of the codecs: no extra link and no clash with the renderer's own copy.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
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
  stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
  if (!pixels)
    return Failure::failure(stbi_failure_reason() ? stbi_failure_reason() : "cannot decode");
  DecodedPicture out;
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return out;
}

}  // namespace engine
