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
  // Smaller copies for drawing it small, each halvedPixels() of the one before, down to one
  // pixel; empty until makeMipmaps().
  std::vector<std::vector<uint8_t>> mipmaps;
};

// The next smaller copy of `width`x`height` RGBA pixels: half the size rounded down (at least one
// pixel), each pixel the mean of the 2x2 it covers; a side one pixel long is counted twice.
std::vector<uint8_t> halvedPixels(int width, int height, const std::vector<uint8_t>& rgba);
// Fills picture.mipmaps, so whoever decoded it (a decoding thread) pays for them rather than the
// game thread's first draw. Any thread.
void makeMipmaps(DecodedPicture& picture);

// Decodes a PNG or JPEG from memory. Fails when it cannot or when its header declares a side over
// Assets::kMaxPictureSide (checked before any pixel is decoded). Any thread.
Result<DecodedPicture> decodePicture(const std::string& bytes);
// Encodes RGBA pixels as a PNG; empty when the size and the pixels do not match.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine
