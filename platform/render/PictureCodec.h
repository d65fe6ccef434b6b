#pragma once

#include "platform/core/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Pixels of a picture in memory: rows top first, four bytes per pixel (RGBA).
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes a PNG or JPEG from memory. Fails when it cannot or when its header declares a side over
// Assets::kMaxPictureSide (checked before any pixel is decoded). Any thread.
Result<DecodedPicture> decodePicture(const std::string& bytes);
// Encodes RGBA pixels as a PNG; empty when the size and the pixels do not match.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine
